// State and helpers shared by the pieces of QUENTARO.DLL.
#pragma once

#include <windows.h>

#include "quentaro.h"

// Set once when the library loads, read-only afterwards.
constexpr int kPctcpPathSize = 80;
extern char pctcpini[kPctcpPathSize];  // PC/TCP configuration file; empty: WIN.INI [Quentaro]
extern bool pctcpunusable;             // PCTCP named a path too long to keep
extern HINSTANCE DLLInstance;

// The user data file search; crfield is a buffer of kUserFieldSize bytes.
constexpr int kUserFieldSize = 200;
WORD SearchUserFile(int sfield, int rfield, char *crfield, const char *compwith, int casesens,
                    int substring);
const char *_ffstrstr(const char *needle, const char *haystack, int casesens);
