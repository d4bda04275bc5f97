// Start-up and shut-down of the spooler: the main window's creation, the program's
// entry, and the life-cycle cases of its window procedure.
#include <cstdio>
#include <ctime>

#include "resource.h"
#include "ui.h"
#include "vorn.h"

HWND hwnd = nullptr;
HWND hwndscroll = nullptr;
HMENU mainhmenu = nullptr;
HINSTANCE mainhinstance = nullptr;
SHORT enhancedmode = 0;
char cstarttime[100] = "";
char modulepath[80] = "";
char modulename[13] = "";
char mbbuffer[1000] = "";
const BYTE vornversion[4] = {1, 0, 0, 0};
const char szAppName[] = "tolvane";
const char szLAppName[] = "Ardenvale";
SHORT wspoolerfiles = -1;

bool CreateMainWindow(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, szAppName);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszMenuName = szAppName;
  wc.lpszClassName = szAppName;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  mainhinstance = instance;
  hwnd = CreateWindowA(szAppName, szLAppName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return false;
  hwndscroll = CreateWindowA("scrollbar", nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SBS_VERT,
                             0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(IDC_SCROLLBAR), instance,
                             nullptr);
  mainhmenu = GetMenu(hwnd);
  return hwndscroll != nullptr;
}

void OnCreate(HWND window) {
  HDC hdc = GetDC(window);
  HGDIOBJ old = SelectObject(hdc, SpoolerFont());
  TEXTMETRICA tm;
  GetTextMetricsA(hdc, &tm);
  cxChar = static_cast<SHORT>(tm.tmAveCharWidth);
  cyChar = static_cast<SHORT>(tm.tmHeight + tm.tmExternalLeading);
  SelectObject(hdc, old);
  ReleaseDC(window, hdc);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  oldelapsed = GetTickCount();
  timercount = 0;
}

void EnableMenuCommand(UINT command, bool enable) {
  EnableMenuItem(mainhmenu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

SHORT windowdestroyed = 0;

namespace {

// With no window left, nobody can answer the long-transfer prompt: a transfer
// still running after LPRWaitTime is cancelled, so that the program ends.
void CALLBACK CancelOrphanedTransfer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  LPRCANCEL(hwnd);
}

// Held until the program ends: a second copy finds it taken.
HANDLE instancemutex = nullptr;

bool AnotherInstanceRuns() {
  instancemutex = CreateMutexA(nullptr, FALSE, "Ardenvale.tolvane");
  return instancemutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

// Sending may go on after a close was abandoned.
LRESULT AbandonClose() {
  blockLPR = 0;
  PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  return 0;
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

int WINMAIN(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
  hwnd = GetActiveWindow();
  WSADATA wsadata;
  if (WSAStartup(MAKEWORD(1, 1), &wsadata) != 0) {
    SpoolerMessage(hwnd, MB_OK | MB_ICONSTOP, "Could not initialize Windows Sockets, exiting.");
    return 1;
  }
  SHORT code = CheckVornVersion(LPRVERSION());
  if (code != 0) return code;
  if (AnotherInstanceRuns()) {
    SpoolerMessage(hwnd, MB_OK | MB_ICONSTOP, "Ardenvale already running.");
    return 0;
  }
  if (!CreateMainWindow(hInstance)) return 0;
  if (Initialize() != 0) return 0;
  ShowWindow(hwnd, nCmdShow);
  UpdateWindow(hwnd);
  HACCEL accelerators = LoadAcceleratorsA(hInstance, szAppName);
  PostMessageA(hwnd, WM_SCANSPOOL, 0, 0);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (!TranslateAcceleratorA(hwnd, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

SHORT Initialize() {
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
  SendMessageA(hwnd, WM_COMMAND, IDM_RELOADQUEUES, 0);
  LoadSpoolfiles();
  SelectQueue(0);
  if (SetLPRTimer() != 0) return -1;
  StartSpoolWatch();
  return 0;
}

LRESULT OnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (waitfortaskend) {
    inkilltaskprompt = 1;
    int answer = SpoolerMessage(window, MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION,
                                "A file is currently spooled. Shall the spooling be cancelled?");
    inkilltaskprompt = 0;
    if (answer == IDCANCEL) return 0;
    if (answer == IDYES) {
      KillLPRTask(0);
      blockLPR++;
    }
  }
  if (!SaveSpoolfiles() && totalfilestospool > 0) {
    if (SpoolerMessage(window, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION,
                       "There are still %d unspooled files that cannot be retained. If you "
                       "continue, they will be purged!",
                       totalfilestospool) != IDOK) {
      return AbandonClose();
    }
    SHORT purged = PurgeSpoolFiles();
    SpoolerMessage(window, MB_OK | MB_ICONINFORMATION, "%d spool files have been deleted.",
                   purged);
  }
  if (queuelistchanged) {
    int answer = SpoolerMessage(window, MB_YESNOCANCEL | MB_ICONINFORMATION,
                                "The queue setup has unsaved changes. Do you want to save them "
                                "before exit?");
    if (answer == IDCANCEL) return AbandonClose();
    if (answer == IDYES && !SaveQueueSetup(ws_inifile) && !INIFileSaveDialog(0)) {
      return AbandonClose();
    }
  }
  if (message == WM_CLOSE &&
      SpoolerMessage(window, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION,
                     "Do you really want to close the spooler? If you do, files printed to "
                     "network printers will no longer be sent!") != IDOK) {
    return AbandonClose();
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void OnEndSession(BOOL ending) {
  // Windows asked, the spooler agreed, and then Windows did not end after all.
  if (!ending) AbandonClose();
}

void OnDestroy(HWND window) {
  KillTimer(window, 1);
  KillTimer(window, kSettleTimer);
  windowdestroyed = 1;
  StopSpoolWatch();
  DropUnusedReservations();
  PostQuitMessage(0);
  // A transfer still inside the library ends the program when it returns:
  // its message pump would take this quit message away.
  if (curspoolqueue < 0) {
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
