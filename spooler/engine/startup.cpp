// The engine's start and end: the settings and the program's name at the start,
// the timer and the spool directory's watch, what the end leaves behind, and
// the platform's notices of changed settings and printing.
#include <cstdio>
#include <ctime>

#include "engine.h"
#include "vorn.h"

HWND hwnd = nullptr;
SHORT enhancedmode = 0;
char cstarttime[100] = "";
char modulepath[80] = "";
char modulename[13] = "";
char mbbuffer[1000] = "";
const BYTE vornversion[4] = {1, 0, 0, 0};
const char szAppName[] = "tolvane";
const char szLAppName[] = "Ardenvale";
SHORT wspoolerfiles = -1;
SHORT windowdestroyed = 0;

namespace {

// With no window left, nobody can answer the long-transfer prompt: a transfer
// still running after LPRWaitTime is cancelled, so that the program ends.
void CALLBACK CancelOrphanedTransfer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  LPRCANCEL(hwnd);
}

}  // namespace

SHORT CheckVornVersion(const BYTE *version) {
  if (version == nullptr) {
    SpoolerMessage(hwnd, MB_OK, "Could not obtain the version of VORN.DLL, terminating.");
    return 2;
  }
  for (int i = 0; i < 4; i++) {
    if (version[i] == vornversion[i]) continue;
    if (version[i] > vornversion[i]) return 0;
    SpoolerMessage(hwnd, MB_OK,
                   "Version of VORN.DLL is too old. Ver. %u Rel. %u or later needed. "
                   "Terminating.",
                   vornversion[0], vornversion[1]);
    return 3;
  }
  return 0;
}

SHORT StartEngine() {
  enhancedmode = 1;
  time_t now = time(nullptr);
  strftime(mbbuffer, sizeof mbbuffer,
           "Spooler started on %a, %b %d %Y at %H.%M  -  Windows running in ", localtime(&now));
  snprintf(cstarttime, sizeof cstarttime, "%s%s Mode", mbbuffer,
           enhancedmode ? "Enhanced" : "Standard");
  if (LoadWinIniValues() == -1) return -1;
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, sizeof program);
  GetFilePathTitle(program, modulepath, sizeof modulepath, modulename, sizeof modulename);
  return 0;
}

SHORT StartDispatch() {
  if (SetLPRTimer() != 0) return -1;
  StartSpoolWatch();
  return 0;
}

void StopEngine() {
  windowdestroyed = 1;
  StopSpoolWatch();
  // What the watch took over last is listed before the end.
  QueueTakenOver();
  KillTimer(hwnd, 1);
  KillTimer(hwnd, kSettleTimer);
  // A transfer still inside the library ends the program when it returns.
  if (!TransferRunning()) {
    WSACleanup();
  } else {
    SetTimer(nullptr, 0, static_cast<UINT>(ws_taskwaitsec > 0 ? ws_taskwaitsec : 1) * 1000,
             CancelOrphanedTransfer);
  }
}

void EndAfterTransfer() {
  PostQuitMessage(0);
  WSACleanup();
}

void OnWinIniChange(LPARAM lParam) {
  const char *section = reinterpret_cast<const char *>(lParam);
  if (section == nullptr || lstrcmpiA(section, "devices") == 0) GetAllQueueConnections();
  if (section == nullptr || lstrcmpiA(section, "windows") == 0) CheckDefaultPrinter();
}

LRESULT OnSpoolerStatus(HWND window, WPARAM wParam, LPARAM lParam) {
  SHORT jobs = static_cast<SHORT>(LOWORD(lParam));
  if (wspoolerfiles == -1 || jobs < wspoolerfiles) SendMessageA(window, WM_SCANSPOOL, 0, 0);
  wspoolerfiles = jobs;
  return DefWindowProcA(window, WM_SPOOLERSTATUS, wParam, lParam);
}
