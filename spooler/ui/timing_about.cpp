// The Timer Setup dialog, which edits the three timing settings of the dispatch
// cycle, and the About box with the versions of the program and its libraries.
#include <cstdio>
#include <cstring>

#include "quentaro.h"
#include "resource.h"
#include "ui.h"
#include "vorn.h"

namespace {

// A field read as a 16-bit signed number; false when the text is empty, not a
// number or outside that range.
bool ReadShortField(HWND hDlg, int id, SHORT *value) {
  BOOL translated = FALSE;
  const int number = static_cast<int>(GetDlgItemInt(hDlg, id, &translated, TRUE));
  if (!translated || number < -32768 || number > 32767) return false;
  *value = static_cast<SHORT>(number);
  return true;
}

// Beeps and names the first problem (format takes the bound, when it has a
// place for it); the focus goes to the field concerned.
void RefuseTimingField(HWND hDlg, int id, const char *format, int bound) {
  char text[100];
  MessageBeep(0);
  snprintf(text, sizeof text, format, bound);
  SpoolerMessage(hDlg, MB_OK | MB_ICONINFORMATION, "%s", text);
  SetFocus(GetDlgItem(hDlg, id));
}

bool ValidateTimingInput(HWND hDlg, SHORT *t, SHORT *w, SHORT *m) {
  if (!ReadShortField(hDlg, IDC_TIMERTICK, t)) {
    RefuseTimingField(hDlg, IDC_TIMERTICK, "Integer >=0 expected", 0);
    return false;
  }
  if (*t < 0) {
    RefuseTimingField(hDlg, IDC_TIMERTICK, "Timer value must be >=%d or 0", 1);
    return false;
  }
  if (!ReadShortField(hDlg, IDC_LPRWAITTIME, w)) {
    RefuseTimingField(hDlg, IDC_LPRWAITTIME, "Integer >=%d expected", 1);
    return false;
  }
  if (*w < 1) {
    RefuseTimingField(hDlg, IDC_LPRWAITTIME, "LPR timeout value must be >=%d", 1);
    return false;
  }
  if (!ReadShortField(hDlg, IDC_MAXTRIES, m)) {
    RefuseTimingField(hDlg, IDC_MAXTRIES, "Positive integer expected", 0);
    return false;
  }
  if (*m < 1 || *m > 10) {
    RefuseTimingField(hDlg, IDC_MAXTRIES, "Max # of tries must be in the range 1..10", 0);
    return false;
  }
  return true;
}

// A setting is stored and written to WIN.INI only when its value changed.
void StoreTimingValue(SHORT *setting, SHORT value, const char *key) {
  if (*setting == value) return;
  *setting = value;
  char text[8];
  snprintf(text, sizeof text, "%d", value);
  WriteProfileStringA(kTolvaneSection, key, text);
}

}  // namespace

INT_PTR CALLBACK DLGSETTIMERPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Signed: a negative value that stands in WIN.INI shows as itself.
      SetDlgItemInt(hDlg, IDC_TIMERTICK, ws_timerdelay, TRUE);
      SetDlgItemInt(hDlg, IDC_LPRWAITTIME, ws_taskwaitsec, TRUE);
      SetDlgItemInt(hDlg, IDC_MAXTRIES, ws_maxtries, TRUE);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          SHORT t, w, m;
          if (!ValidateTimingInput(hDlg, &t, &w, &m)) return TRUE;
          StoreTimingValue(&ws_timerdelay, t, "TimerTick");
          StoreTimingValue(&ws_taskwaitsec, w, "LPRWaitTime");
          StoreTimingValue(&ws_maxtries, m, "MaxSpoolError");
          EndDialog(hDlg, 1);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(hDlg, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK DLGABOUTPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char text[200];
      const BYTE *lpr = LPRVERSION();
      const BYTE *identity = QTAROVERSION();
      GetDlgItemTextA(hDlg, IDC_ABOUTTEXT, text, sizeof text);
      const size_t used = strlen(text);
      snprintf(text + used, sizeof text - used,
               "\n\nLPR library VORN %u.%u.%u.%u\nIdentity library QUENTARO %u.%u.%u.%u", lpr[0],
               lpr[1], lpr[2], lpr[3], identity[0], identity[1], identity[2], identity[3]);
      SetDlgItemTextA(hDlg, IDC_ABOUTTEXT, text);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(hDlg, 1);
        return TRUE;
      }
      break;
  }
  return FALSE;
}
