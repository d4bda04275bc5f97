// The main window procedure: hands each message to the routine that owns it.
#include "resource.h"
#include "ui.h"

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_PAINT:
      if (IsIconic(window)) break;
      PaintMainWindow(window);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
