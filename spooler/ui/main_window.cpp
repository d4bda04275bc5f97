// The main window's layout and queue display.
#include "ui.h"

SHORT cxChar = 0;
SHORT cyChar = 0;

HFONT SpoolerFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)); }
