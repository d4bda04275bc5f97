// Load-time state, version and error texts of the identity library.
#include "quentaro_internal.h"

char pctcpini[kPctcpPathSize];
bool pctcpunusable;
HINSTANCE DLLInstance;

namespace {

const BYTE version[4] = {1, 0, 0, 255};

// The PC/TCP file is chosen once, from PCTCP as it stands when the library loads.
// A path too long to keep is not cut (that could name another file): the PC/TCP
// source is then unusable, so lookups report their values as unknown.
void LoadPctcpPath() {
  char value[kPctcpPathSize] = "";
  // 0 when PCTCP is missing or empty; the size it needs when it does not fit.
  DWORD n = GetEnvironmentVariableA("PCTCP", value, sizeof value);
  if (n >= kPctcpPathSize) {
    pctcpunusable = true;
    OutputDebugStringA("QUENTARO: the PCTCP path is longer than 79 characters; "
                       "the PC/TCP configuration file is not used\n");
    return;
  }
  lstrcpynA(pctcpini, value, kPctcpPathSize);
}

}  // namespace

static BOOL LIBMAIN(HINSTANCE hInstance) {
  LoadPctcpPath();
  DLLInstance = hInstance;
  return 1;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return LIBMAIN(hInstance);
  return TRUE;
}

extern "C" SHORT WINAPI WEP(SHORT) { return 1; }

extern "C" const BYTE *WINAPI QTAROVERSION(void) { return version; }

extern "C" LPSTR WINAPI QTAROGETERRORMSG(WORD errnum, LPSTR buffer, SHORT buflen) {
  if (errnum > QTARO_MAXERROR || buflen < 1) return nullptr;
  buffer[0] = '\0';
  if (buflen < 2 || LoadStringA(DLLInstance, errnum, buffer, buflen) == 0) return nullptr;
  return buffer;
}
