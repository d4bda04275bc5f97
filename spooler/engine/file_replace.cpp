// Files that must never be found half-written (the queue setup file, the pending
// list file) are written as a new file that then takes the old one's place in
// one step.
#include <io.h>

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
