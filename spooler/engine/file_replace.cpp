// Files that must never be found half-written (the queue setup file, the pending
// list file) are written as a new file that then takes the old one's place in
// one step; the system's texts for the errors of file operations.
#include <io.h>

#include <cstring>

#include "engine.h"

bool CloseToDisk(FILE *file, DWORD *error) {
  bool written = fflush(file) == 0 && _commit(_fileno(file)) == 0;
  *error = _doserrno;
  if (fclose(file) != 0 && written) {
    written = false;
    *error = _doserrno;
  }
  return written;
}

bool ReplaceWithNewFile(const char *newname, const char *target, DWORD *error) {
  if (MoveFileExA(newname, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *error = GetLastError();
  DeleteFileA(newname);
  return false;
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
