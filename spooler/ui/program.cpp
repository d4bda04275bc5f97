// The spooler program: its entry, the main window's creation, and the window's
// start, close prompts and end around the engine's own.
#include "resource.h"
#include "ui.h"
#include "vorn.h"

HWND hwndscroll = nullptr;
HMENU mainhmenu = nullptr;
HINSTANCE mainhinstance = nullptr;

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
  SetSpoolerView(&WindowView());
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
}

void EnableMenuCommand(UINT command, bool enable) {
  EnableMenuItem(mainhmenu, command, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

namespace {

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

int WINMAIN(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
  // The boxes before the window exists go through the view as well.
  SetSpoolerView(&WindowView());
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
  if (StartEngine() != 0) return -1;
  SendMessageA(hwnd, WM_COMMAND, IDM_RELOADQUEUES, 0);
  LoadSpoolfiles();
  SelectQueue(0);
  return StartDispatch();
}

LRESULT OnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (TransferRunning()) {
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

void OnDestroy(HWND) {
  StopEngine();
  // A transfer still inside the library ends the program when it returns
  // (its message pump would take this quit message away).
  PostQuitMessage(0);
}
