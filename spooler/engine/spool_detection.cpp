// Takeover of printed files: a scan renames each queue's local spool file that a
// printer driver has finished writing to a takeover name of its own and queues
// it; and the check of a local spool file name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ui.h"

namespace {

bool HasContent(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  return data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
}

// A driver still writing holds the file open; only a file that nobody else has
// open can be opened without sharing.
bool WriterHasClosed(const char *path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The n-th variant (n from 1) of a takeover name: its last one, two or three
// characters become capitals, which no time's digits give.
void VaryTakeoverName(char *filename, int n) {
  size_t len = strlen(filename);
  int width = 1, span = 26;
  while (n > span && width < 3) {
    n -= span;
    width++;
    span *= 26;
  }
  n--;
  for (int i = 0; i < width; i++) {
    filename[len - 1 - i] = static_cast<char>('A' + n % 26);
    n /= 26;
  }
}

bool NameInUse(const char *name) {
  char path[MAX_PATH];
  SpoolPath(path, sizeof path, name);
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES || IsPendingFile(name);
}

void AskToEnable(SHORT qnum) {
  char spoolfile[80];
  lstrcpynA(spoolfile, queues[qnum].spoolfile, sizeof spoolfile);
  if (SpoolerMessage(GetActiveWindow(), MB_YESNO | MB_ICONINFORMATION,
                     "You have printed to the network queue %s which is currently disabled. "
                     "Shall it be enabled now?",
                     spoolfile) != IDYES) {
    return;
  }
  // The box ran a message loop: find the queue again should the table have moved.
  for (SHORT q = 0; q < queuenum; q++) {
    if (strcmp(queues[q].spoolfile, spoolfile) == 0) {
      EnableDisableQueue(q, 1);
      return;
    }
  }
}

}  // namespace

void FormatTakeoverName(long seconds, char *filename) {
  // "LP" and the time; from ten digits on the "P" goes, so that the name stays
  // within eight characters, a dot and three.
  snprintf(filename, 13, seconds > 999999999L ? "L%ld" : "LP%ld", seconds);
  int k = static_cast<int>(strlen(filename)) - 8;
  if (k > 0) {
    memmove(filename + 9, filename + 8, k + 1);
    filename[8] = '.';
  } else {
    strcat(filename, ".TMP");
  }
}

void GetTempFileTime(char *filename) {
  FormatTakeoverName(static_cast<long>(time(nullptr)), filename);
}

void UniqueTakeoverName(char *filename) {
  char base[13];
  GetTempFileTime(base);
  lstrcpyA(filename, base);
  for (int n = 1; NameInUse(filename) && n <= 26 + 26 * 26 + 26 * 26 * 26; n++) {
    lstrcpyA(filename, base);
    VaryTakeoverName(filename, n);
  }
}

void CheckSpoolFiles() {
  for (SHORT q = 0; q < queuenum; q++) {
    // The local spool file is the queue's port; a queue without one gets nothing.
    char path[kPortRoom];
    if (!FormPortName(queues[q].spoolfile, path)) continue;
    if (!HasContent(path) || !WriterHasClosed(path)) continue;
    char name[13], takeover[MAX_PATH];
    UniqueTakeoverName(name);
    SpoolPath(takeover, sizeof takeover, name);
    // Queued only once it is ours: a failed rename leaves the file for the next scan.
    if (!MoveFileA(path, takeover)) continue;
    if (EnqueueSpoolFile(q, name) != 0) continue;
    if (!queues[q].enabled) AskToEnable(q);
  }
}

SHORT IsValidSpoolfile(const char *name) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], base[_MAX_FNAME], ext[_MAX_EXT];
  _splitpath(name, drive, dir, base, ext);
  if (drive[0] || dir[0] || !base[0] || !ext[0]) return 0;
  // The path is also the queue's port name, which must fit its room.
  char path[kPortRoom];
  if (!FormPortName(name, path)) return 0;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
  }
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  DeleteFileA(path);
  return 2;
}
