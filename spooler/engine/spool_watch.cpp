// The watch of the spool directory: a thread of its own waits for changes in
// the directory and takes a port file over the moment its writer has closed
// it, before a program printing the next document can overwrite it in place.
// It only renames: the takeover name comes from the main thread (which lists
// it first), and the main thread finds the file under that name when it checks
// what is settling.
#include <atomic>
#include <cstring>
#include <vector>

#include "engine.h"

namespace {

HANDLE watchthread = nullptr;
HANDLE stopevent = nullptr;
std::atomic<bool> stopping{false};
char watchdir[80] = "";
HWND watchwindow = nullptr;

// The local spool file names whose ports changed, from one batch of
// notifications; all ports when the batch was lost.
bool Changed(const FILE_NOTIFY_INFORMATION *info, DWORD bytes, const char *spoolfile) {
  if (bytes == 0) return true;
  for (;;) {
    char name[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, info->FileName,
                        static_cast<int>(info->FileNameLength / sizeof(WCHAR)), name,
                        sizeof name - 1, nullptr, nullptr);
    if (lstrcmpiA(name, spoolfile) == 0) return true;
    if (info->NextEntryOffset == 0) return false;
    info = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(
        reinterpret_cast<const BYTE *>(info) + info->NextEntryOffset);
  }
}

// Asks the main thread for a reserved name; it answers once the list file
// names it.
bool Reserve(const char *spoolfile) {
  DWORD_PTR published = 0;
  return SendMessageTimeoutA(watchwindow, WM_RESERVETAKEOVER, 0,
                             reinterpret_cast<LPARAM>(spoolfile), SMTO_NORMAL, 10000,
                             &published) != 0 &&
         published != 0;
}

// Waits for a writer inside the platform to close the port, trying again at
// once, then a little slower once it has held it for a while.
void TakeOver(const char *spoolfile) {
  const DWORD start = GetTickCount();
  while (!stopping && TryTakeover(spoolfile) == kTakeoverHeld) {
    Sleep(GetTickCount() - start < 2000 ? 0 : 10);
  }
}

void Sweep(const FILE_NOTIFY_INFORMATION *info, DWORD bytes) {
  for (const PortName &watched : PortNames()) {
    if (stopping) return;
    if (!Changed(info, bytes, watched.spoolfile) || !HasContent(watched.port)) continue;
    if (!HasReservation(watched.spoolfile) && !Reserve(watched.spoolfile)) continue;
    TakeOver(watched.spoolfile);
  }
}

DWORD WINAPI Watch(LPVOID) {
  HANDLE dir = CreateFileA(watchdir, FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                           nullptr);
  if (dir == INVALID_HANDLE_VALUE) return 1;
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  alignas(DWORD) BYTE buffer[8192];
  DWORD bytes = 0;  // none yet: the first sweep looks at every port
  HANDLE events[2] = {overlapped.hEvent, stopevent};
  for (;;) {
    ResetEvent(overlapped.hEvent);
    // Armed before the sweep, so that no change during it goes unseen.
    std::vector<BYTE> seen(buffer, buffer + bytes);
    if (!ReadDirectoryChangesW(dir, buffer, sizeof buffer, FALSE,
                               FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                   FILE_NOTIFY_CHANGE_LAST_WRITE,
                               nullptr, &overlapped, nullptr)) {
      break;
    }
    Sweep(reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(seen.data()),
          static_cast<DWORD>(seen.size()));
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    if (!GetOverlappedResult(dir, &overlapped, &bytes, FALSE)) bytes = 0;
  }
  CancelIoEx(dir, &overlapped);
  GetOverlappedResult(dir, &overlapped, &bytes, TRUE);
  CloseHandle(overlapped.hEvent);
  CloseHandle(dir);
  return 0;
}

}  // namespace

void StartSpoolWatch() {
  if (!ws_watchspooldir || watchthread != nullptr || ws_spooldir[0] == '\0') return;
  lstrcpynA(watchdir, ws_spooldir, sizeof watchdir);
  watchwindow = hwnd;
  stopping = false;
  stopevent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  watchthread = CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr);
  if (watchthread == nullptr) {
    CloseHandle(stopevent);
    stopevent = nullptr;
  }
}

void StopSpoolWatch() {
  if (watchthread == nullptr) return;
  stopping = true;
  SetEvent(stopevent);
  // The thread may be waiting for this thread's answer to a reservation.
  while (MsgWaitForMultipleObjects(1, &watchthread, FALSE, INFINITE, QS_SENDMESSAGE) !=
         WAIT_OBJECT_0) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(watchthread);
  CloseHandle(stopevent);
  watchthread = stopevent = nullptr;
}

void FollowSpoolDirectory() {
  if (watchthread == nullptr || lstrcmpiA(watchdir, ws_spooldir) == 0) return;
  StopSpoolWatch();
  StartSpoolWatch();
}

bool SpoolWatchRunning() {
  DWORD code = 0;
  return watchthread != nullptr && GetExitCodeThread(watchthread, &code) && code == STILL_ACTIVE;
}
