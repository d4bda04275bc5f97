// Takeover of printed files: a scan renames each queue's local spool file that a
// printer driver has finished writing to a takeover name of its own and queues
// it; a taken-over file is sent once it has settled (a writer outside the
// platform, whose open file nothing reveals, may still be adding to it); and the
// check of a local spool file name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine.h"

bool HasContent(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  return data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
}

namespace {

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
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES || IsPendingFile(name) ||
         FindQueue(name) >= 0;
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
  SHORT q = FindQueue(spoolfile);
  if (q >= 0) EnableDisableQueue(q, 1);
}

// What the settle check last saw of a file; false when it is not there.
bool Look(const char *name, ULONGLONG *size, FILETIME *written) {
  char path[MAX_PATH];
  SpoolPath(path, sizeof path, name);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  *size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  *written = data.ftLastWriteTime;
  return true;
}

// The reserved file is there now: it settles from this moment on.
void BeginSettling(spoolfileq *node, ULONGLONG size, FILETIME written) {
  node->state = kSpoolSettling;
  node->size = size;
  node->written = written;
  node->changedat = GetTickCount();
}

// A reserved name that stayed unused while its port emptied (the port file was
// removed, not printed into) is withdrawn after a while.
constexpr DWORD kUnusedReservationMs = 2000;

// Moves one file of queue q on its way; true when it became ready or was taken
// over, the queue's state then worth a look.
bool SettleStep(SHORT q, spoolfileq *node, DWORD now, bool *waiting) {
  ULONGLONG size;
  FILETIME written;
  const bool there = Look(node->spoolfile, &size, &written);
  if (node->state == kSpoolReserved) {
    if (there) {
      BeginSettling(node, size, written);
      *waiting = true;
      return true;
    }
    char port[kPortRoom];
    if (now - node->changedat >= kUnusedReservationMs &&
        (!FormPortName(queues[q].spoolfile, port) || !HasContent(port)) &&
        DropReservation(q, node)) {
      return false;
    }
    *waiting = true;
    return false;
  }
  if (!there) {
    node->state = kSpoolReady;  // gone: the send will say so
    return true;
  }
  if (size != node->size || CompareFileTime(&written, &node->written) != 0) {
    BeginSettling(node, size, written);
  } else if (now - node->changedat >= kSettleMs) {
    char path[MAX_PATH];
    SpoolPath(path, sizeof path, node->spoolfile);
    if (WriterHasClosed(path)) {
      node->state = kSpoolReady;
      return true;
    }
  }
  *waiting = true;
  return false;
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
  // Every port that a writer has finished gets its takeover name reserved, the
  // list file is written once for all of them, then the ports are renamed.
  std::vector<SHORT> found;
  {
    PendingListBatch batch;
    for (SHORT q = 0; q < queuenum; q++) {
      char path[kPortRoom];
      if (!FormPortName(queues[q].spoolfile, path)) continue;
      if (!HasContent(path) || !WriterHasClosed(path)) continue;
      if (ReserveTakeover(q)) found.push_back(q);
    }
  }
  if (found.empty()) return;
  PublishReservations();
  std::vector<std::string> disabled;
  for (SHORT q : found) {
    spoolfileq *tail = queues[q].hspoolqtail;
    if (TryTakeover(queues[q].spoolfile) != kTakeoverDone || tail == nullptr) continue;
    ULONGLONG size;
    FILETIME written;
    if (Look(tail->spoolfile, &size, &written)) BeginSettling(tail, size, written);
    if (!queues[q].enabled) disabled.push_back(queues[q].spoolfile);
  }
  for (const std::string &spoolfile : disabled) {
    SHORT q = FindQueue(spoolfile.c_str());
    if (q >= 0) AskToEnable(q);
  }
}

void StartSettleCheck() { SetTimer(hwnd, kSettleTimer, 50, nullptr); }

void OnSettleTimer() {
  const DWORD now = GetTickCount();
  bool waiting = false, ready = false;
  std::vector<std::string> takenover;  // by the watch, into disabled queues
  for (SHORT q = 0; q < queuenum; q++) {
    for (spoolfileq *node = queues[q].hspoolqroot, *next; node != nullptr; node = next) {
      next = node->next;
      if (node->state == kSpoolReady) continue;
      const SpoolFileState before = node->state;
      if (!SettleStep(q, node, now, &waiting)) continue;
      ready |= node->state == kSpoolReady;
      if (before == kSpoolReserved && !queues[q].enabled) takenover.push_back(queues[q].spoolfile);
    }
  }
  if (!waiting) KillTimer(hwnd, kSettleTimer);
  if (ready) PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  for (const std::string &spoolfile : takenover) {
    SHORT q = FindQueue(spoolfile.c_str());
    if (q >= 0) AskToEnable(q);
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
