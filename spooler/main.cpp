// TOLVANE.EXE: the spooler program.
#include "ui.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdline, int show) {
  return WINMAIN(instance, previous, cmdline, show);
}
