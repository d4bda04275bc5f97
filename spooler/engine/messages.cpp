// Every message of the spooler is formatted into the shared buffer and shown
// under the program's title.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine.h"

int SpoolerMessage(HWND owner, UINT style, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(mbbuffer, sizeof mbbuffer, format, args);
  va_end(args);
  return MessageBoxA(owner, mbbuffer, szLAppName, style);
}
