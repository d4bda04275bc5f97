// The watch of the spool directory: a thread of its own waits for changes in
// the directory and takes a port file over the moment its writer has closed
// it, before a program printing the next document can overwrite it in place.
// It only renames, to a standby name the main thread chose ahead, and tells
// the main thread, which queues the file and chooses the next name.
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

// Both standby names of a port used before the main thread could choose new
// ones: it is asked, and given a while (it may be showing a box).
bool AwaitStandbyName(const char *spoolfile) {
  PostMessageA(watchwindow, WM_TAKENOVER, 0, 0);
  const DWORD start = GetTickCount();
  while (!stopping && !HasStandbyName(spoolfile)) {
    if (GetTickCount() - start > 10000) return false;
    Sleep(1);
  }
  return !stopping;
}

// Waits for a writer inside the platform to close the port, trying again at
// once, then a little slower once it has held it for a while.
void TakeOver(const char *spoolfile) {
  const DWORD start = GetTickCount();
  TakeoverResult result;
  while ((result = TryTakeover(spoolfile)) == kTakeoverHeld && !stopping) {
    Sleep(GetTickCount() - start < 2000 ? 0 : 10);
  }
  if (result == kTakeoverDone) PostMessageA(watchwindow, WM_TAKENOVER, 0, 0);
}

void Sweep(const FILE_NOTIFY_INFORMATION *info, DWORD bytes) {
  for (const PortName &watched : PortNames()) {
    if (stopping) return;
    if (!Changed(info, bytes, watched.spoolfile) || !HasContent(watched.port)) continue;
    if (!HasStandbyName(watched.spoolfile) && !AwaitStandbyName(watched.spoolfile)) continue;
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
  WaitForSingleObject(watchthread, INFINITE);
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
