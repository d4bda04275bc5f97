// Start-up and shut-down of the spooler: the main window's creation, the program's
// entry, and the life-cycle cases of its window procedure.
#include "resource.h"
#include "ui.h"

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
