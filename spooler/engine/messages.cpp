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

const char *ErrorText(DWORD code) {
  static char text[300];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  if (n == 0) snprintf(text, sizeof text, "error %lu", code);
  for (size_t len = strlen(text); len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r');)
    text[--len] = '\0';
  return text;
}
