// The main window procedure: hands each message to the routine that owns it.
#include "resource.h"
#include "ui.h"

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (OnEngineMessage(message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_PAINT:
      if (IsIconic(window)) break;
      PaintMainWindow(window);
      return 0;
    case WM_COMMAND: {
      LRESULT result = OnCommand(window, wParam, lParam);
      // A command may have changed the queues' ports or the spool directory.
      RefreshPortSlots();
      return result;
    }
    case WM_KEYDOWN:
      return OnKeyDown(window, wParam, lParam);
    case WM_VSCROLL:
      OnVScroll(window, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      OnMouse(window, message, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(window, wParam, lParam);
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
      return OnClose(window, message, wParam, lParam);
    case WM_ENDSESSION:
      OnEndSession(static_cast<BOOL>(wParam));
      return 0;
    case WM_DESTROY:
      OnDestroy(window);
      return 0;
    case WM_NCRBUTTONUP:
      PostMessageA(window, WM_SCANSPOOL, 0, 0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
