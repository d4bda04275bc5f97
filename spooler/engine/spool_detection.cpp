// Takeover of printed files: a scan renames each queue's local spool file that a
// printer driver has finished writing to a takeover name of its own and queues
// it; a taken-over file is sent once it has settled (a writer outside the
// platform, whose open file nothing reveals, may still be adding to it); and the
// check of a local spool file name.
#include <algorithm>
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
         FindQueue(name) >= 0 || IsPortTableName(name);
}

void AskToEnable(const char *spoolfile) {
  const SHORT qnum = FindQueue(spoolfile);
  if (qnum < 0 || queues[qnum].enabled) return;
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

// Moves a settling file on its way; true when it became ready.
bool SettleStep(spoolfileq *node, DWORD now) {
  ULONGLONG size;
  FILETIME written;
  if (!Look(node->spoolfile, &size, &written)) {
    node->state = kSpoolReady;  // gone: the send will say so
    return true;
  }
  if (size != node->size || CompareFileTime(&written, &node->written) != 0) {
    node->size = size;
    node->written = written;
    node->changedat = now;
    return false;
  }
  if (now - node->changedat < kSettleMs) return false;
  char path[MAX_PATH];
  SpoolPath(path, sizeof path, node->spoolfile);
  if (!WriterHasClosed(path)) return false;
  node->state = kSpoolReady;
  return true;
}

}  // namespace

void BeginSettling(spoolfileq *node) {
  node->state = kSpoolSettling;
  node->size = 0;
  node->written = FILETIME{};
  Look(node->spoolfile, &node->size, &node->written);
  node->changedat = GetTickCount();
}

void AskToEnableQueues(const std::vector<std::string> &spoolfiles) {
  // A box runs a message loop in which more files may come: one box a queue.
  static std::vector<std::string> asking;
  for (const std::string &spoolfile : spoolfiles) {
    if (std::find(asking.begin(), asking.end(), spoolfile) != asking.end()) continue;
    asking.push_back(spoolfile);
    AskToEnable(spoolfile.c_str());
    asking.erase(std::find(asking.begin(), asking.end(), spoolfile));
  }
}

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
  // Names of the same second go on from the last variant given, so that the
  // standby names of many ports are found without trying every variant again.
  static char lastbase[13] = "";
  static int nextvariant = 0;
  char base[13];
  GetTempFileTime(base);
  if (lstrcmpA(base, lastbase) != 0) {
    lstrcpyA(lastbase, base);
    nextvariant = 0;
  }
  constexpr int kVariants = 26 + 26 * 26 + 26 * 26 * 26;
  for (int tries = 0; tries <= kVariants; tries++) {
    const int n = nextvariant;
    nextvariant = n < kVariants ? n + 1 : 0;
    lstrcpyA(filename, base);
    if (n > 0) VaryTakeoverName(filename, n);
    if (!NameInUse(filename)) return;
  }
  // Every variant of this second is in use: the last one tried stays, and a
  // rename to it fails rather than overwrite.
}

void CheckSpoolFiles() {
  // Every port that a writer has finished is renamed to its standby name; the
  // list file is then written once for all of them.
  KeepStandbyNames();
  for (SHORT q = 0; q < queuenum; q++) {
    char path[kPortRoom];
    if (!FormPortName(queues[q].spoolfile, path)) continue;
    if (HasContent(path) && WriterHasClosed(path)) TryTakeover(queues[q].spoolfile);
  }
  KeepStandbyNames();
  AskToEnableQueues(QueueTakenOver());
}

void StartSettleCheck() { SetTimer(hwnd, kSettleTimer, 50, nullptr); }

void OnSettleTimer() {
  const DWORD now = GetTickCount();
  bool waiting = false, ready = false;
  for (SHORT q = 0; q < queuenum; q++) {
    for (spoolfileq *node = queues[q].hspoolqroot; node != nullptr; node = node->next) {
      if (node->state == kSpoolReady) continue;
      if (SettleStep(node, now)) {
        ready = true;
      } else {
        waiting = true;
      }
    }
  }
  if (!waiting) KillTimer(hwnd, kSettleTimer);
  if (ready) PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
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
