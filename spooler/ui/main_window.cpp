// The main window's layout and queue display: a character grid of three header
// lines, a framed box of queue lines (at most 15 shown, scrolled) and two footer
// lines with the driver box of the selected queue. Queue lines are drawn at once
// through the window's device context whenever their data change.
#include <cstdio>

#include "resource.h"
#include "ui.h"

SHORT cxChar = 0;
SHORT cyChar = 0;
SHORT selectedqueue = -1;
SHORT topqueue = 0;
SHORT queueboxheight = 0;
SHORT scrollbarwidth = 0;
SHORT winxsize = 0;
SHORT winysize = 0;

namespace {

constexpr SHORT kVisibleQueues = 15;
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(63, 255, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Top edge of the first footer line, where the driver box also stands.
int FooterTop() { return ((2 * queueboxheight + 7) * cyChar) / 2; }

void DrawQueueCounters(HDC hdc, const qlist &q, int y) {
  char text[20];
  SetTextAlign(hdc, TA_RIGHT | TA_TOP);
  snprintf(text, sizeof text, "%8d", q.spoolsuccess);
  TextZOut(hdc, 56 * cxChar, y, text);
  snprintf(text, sizeof text, "%5d", q.spoolfail);
  TextZOut(hdc, 61 * cxChar, y, text);
  snprintf(text, sizeof text, "%5d", q.filestospool);
  TextZOut(hdc, 68 * cxChar, y, text);
  snprintf(text, sizeof text, "%5d", q.tries >= 2 ? q.tries - 1 : 0);
  TextZOut(hdc, 75 * cxChar, y, text);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
}

void DrawDriverBox(HDC hdc, const qlist &q) {
  SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  SelectObject(hdc, GetStockObject(WHITE_PEN));
  SetBkColor(hdc, kWhite);
  int top = FooterTop();
  Rectangle(hdc, winxsize / 2 - 6, top, winxsize - 2, top + 2 * cyChar + 2);
  SelectObject(hdc, GetStockObject(BLACK_PEN));
  int left = (4 * winxsize) / 7;
  if (q.winprinter[0] != '\0') {
    SetTextColor(hdc, kBlack);
    Rectangle(hdc, left - 6, top + cyChar / 2, winxsize - 2, top + 2 * cyChar + 2);
    TextZOut(hdc, left, top, "Printer driver for selected queue:");
    TextZOut(hdc, left, top + cyChar, q.winprinter);
  } else {
    SetTextColor(hdc, kRed);
    TextZOut(hdc, left, top, "No printer driver connected!");
  }
}

void DrawQueueLine(HDC hdc, SHORT i, SHORT sending) {
  const qlist &q = queues[i];
  int y = (i - topqueue + 3) * cyChar;
  bool selected = i == selectedqueue;
  SelectObject(hdc, GetStockObject(selected ? BLACK_BRUSH : WHITE_BRUSH));
  SelectObject(hdc, GetStockObject(selected ? BLACK_PEN : WHITE_PEN));
  SetBkColor(hdc, selected ? kBlack : kWhite);
  Rectangle(hdc, 3, y, winxsize - 4 - scrollbarwidth, y + cyChar);

  SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  SelectObject(hdc, GetStockObject(BLACK_PEN));
  COLORREF oldcolour = GetTextColor(hdc);
  if (i == sending)
    SetTextColor(hdc, kGreen);
  else if (q.enabled == 0)
    SetTextColor(hdc, kRed);
  else if (selected)
    SetTextColor(hdc, kWhite);

  if (q.winprinter[0] != '\0') TextZOut(hdc, cxChar / 2, y, i == defaultprinter ? "*" : ">");
  TextZOut(hdc, 2 * cxChar, y, q.spoolfile);
  TextZOut(hdc, 16 * cxChar, y, q.qname);
  TextZOut(hdc, 28 * cxChar, y, q.host);
  if (i == sending) {
    char progress[40];
    snprintf(progress, sizeof progress, "%d%% of file sent.", CurrentTransfer().progress);
    TextZOut(hdc, 56 * cxChar, y, progress);
  } else {
    DrawQueueCounters(hdc, q, y);
  }
  if (selected) DrawDriverBox(hdc, q);
  SetTextColor(hdc, oldcolour);
}

void DrawHeaders(HDC hdc) {
  TextZOut(hdc, 51 * cxChar, cyChar, "Files spooled");
  TextZOut(hdc, cxChar, 2 * cyChar, "Loc. Queue:");
  TextZOut(hdc, 16 * cxChar, 2 * cyChar, "Rem. Queue:");
  TextZOut(hdc, 28 * cxChar, 2 * cyChar, "Host:");
  TextZOut(hdc, 51 * cxChar, 2 * cyChar, "succ./unsucc.");
  SetTextAlign(hdc, TA_CENTER | TA_TOP);
  TextZOut(hdc, 67 * cxChar, cyChar, "Files");
  TextZOut(hdc, 67 * cxChar, 2 * cyChar, "queued");
  TextZOut(hdc, 74 * cxChar, cyChar, "Spool");
  TextZOut(hdc, 74 * cxChar, 2 * cyChar, "Retries");
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
}

void DrawFooters(HDC hdc) {
  COLORREF oldcolour = SetTextColor(hdc, kBlue);
  snprintf(mbbuffer, sizeof mbbuffer, "Spool directory: %s", ws_spooldir);
  TextZOut(hdc, cxChar, FooterTop(), mbbuffer);
  snprintf(mbbuffer, sizeof mbbuffer, "Queue def. file: %s", ws_inifile);
  TextZOut(hdc, cxChar, ((2 * queueboxheight + 9) * cyChar) / 2, mbbuffer);
  TextZOut(hdc, cxChar, 0, cstarttime);
  SetTextColor(hdc, oldcolour);
}

}  // namespace

HFONT SpoolerFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)); }

void TextZOut(HDC hdc, int X, int Y, const char *lpstr) {
  TextOutA(hdc, X, Y, lpstr, lstrlenA(lpstr));
}

void DisplayQueueData(SHORT fromq, SHORT toq) {
  HDC hdc = GetDC(hwnd);
  HGDIOBJ oldfont = SelectObject(hdc, SpoolerFont());
  HGDIOBJ oldpen = SelectObject(hdc, GetStockObject(NULL_PEN));
  HGDIOBJ oldbrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  int first = fromq > topqueue ? fromq : topqueue;
  int last = toq < queuenum - 1 ? toq : queuenum - 1;
  if (last > topqueue + kVisibleQueues - 1) last = topqueue + kVisibleQueues - 1;
  const SHORT sending = TransferQueue();
  for (int i = first < 0 ? 0 : first; i <= last; ++i) {
    DrawQueueLine(hdc, static_cast<SHORT>(i), sending);
  }
  SelectObject(hdc, oldbrush);
  SelectObject(hdc, oldpen);
  SelectObject(hdc, oldfont);
  ReleaseDC(hwnd, hdc);
}

void SelectQueue(SHORT qnum) {
  if (qnum > queuenum - 1) qnum = static_cast<SHORT>(queuenum - 1);
  if (qnum < 0) qnum = 0;
  if (queuenum > 0 && qnum != selectedqueue) {
    SHORT old = selectedqueue;
    selectedqueue = qnum;
    if (qnum < topqueue) {
      topqueue = qnum;
      DisplayQueueData(qnum, static_cast<SHORT>(qnum + kVisibleQueues - 1));
    } else if (qnum < topqueue + kVisibleQueues) {
      DisplayQueueData(old, old);
      DisplayQueueData(qnum, qnum);
    } else {
      topqueue = static_cast<SHORT>(qnum - (kVisibleQueues - 1));
      DisplayQueueData(topqueue, static_cast<SHORT>(topqueue + kVisibleQueues - 1));
    }
    SetScrollPos(hwndscroll, SB_CTL, selectedqueue, TRUE);
  }
  if (queuenum > 0) {
    // The text changes, the item keeps whether it is greyed.
    UINT greyed = GetMenuState(mainhmenu, IDM_ENABLEQUEUE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED);
    ModifyMenuA(mainhmenu, IDM_ENABLEQUEUE, MF_BYCOMMAND | MF_STRING | greyed, IDM_ENABLEQUEUE,
                queues[qnum].enabled ? "D&isable queue" : "&Enable queue");
  }
  bool pending = queuenum > 0 && queues[qnum].filestospool != 0;
  EnableMenuCommand(IDM_DELETENEXTFILE, pending);
  EnableMenuCommand(IDM_DELETEQUEUEFILES, pending);
}

void AdjustWindow() {
  scrollbarwidth = static_cast<SHORT>(queuenum > 1 ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  topqueue = 0;
  queueboxheight = queuenum < kVisibleQueues ? queuenum : kVisibleQueues;
  winxsize = static_cast<SHORT>(80 * cxChar);
  winysize = static_cast<SHORT>((queueboxheight + 5) * cyChar);
  SetWindowSize(hwnd, winxsize, winysize);

  SetScrollRange(hwndscroll, SB_CTL, 0, queuenum > 0 ? queuenum - 1 : 0, FALSE);
  SetScrollPos(hwndscroll, SB_CTL, 0, FALSE);
  MoveWindow(hwndscroll, winxsize - 4 - scrollbarwidth, 3 * cyChar, scrollbarwidth,
             cyChar * queueboxheight, FALSE);
  RedisplayWindow(hwnd);

  bool any = queuenum > 0;
  EnableMenuCommand(IDM_ENABLEQUEUE, any);
  EnableMenuCommand(IDM_DELETEQUEUE, any);
  EnableMenuCommand(IDM_EDITQUEUE, any);
  EnableMenuCommand(IDM_SCANQUEUES, any);
  EnableMenuCommand(IDM_REMOTESTATUS, any);
  SelectQueue(0);
}

void SetWindowSize(HWND window, SHORT xsize, SHORT ysize) {
  // The client area gets one caption height more than asked below the footer,
  // the room the window has always had there.
  RECT r = {0, 0, xsize, ysize + GetSystemMetrics(SM_CYCAPTION)};
  AdjustWindowRectEx(&r, GetWindowLongA(window, GWL_STYLE), GetMenu(window) != nullptr,
                     GetWindowLongA(window, GWL_EXSTYLE));
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

SHORT GetQueueFromCursor(WORD x, WORD y) {
  (void)x;  // the whole width of a line counts
  if (cyChar <= 0) return -1;
  int line = y / static_cast<WORD>(cyChar) - 3;
  if (line < 0 || line >= queueboxheight) return -1;
  return static_cast<SHORT>(topqueue + line);
}

void RedisplayWindow(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

void PaintMainWindow(HWND window) {
  int h = queueboxheight;
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(window, &ps);
  HGDIOBJ oldfont = SelectObject(hdc, SpoolerFont());
  DrawHeaders(hdc);
  DrawFooters(hdc);
  HGDIOBJ oldbrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldpen = SelectObject(hdc, GetStockObject(BLACK_PEN));
  Rectangle(hdc, 2, 3 * cyChar - 1, 80 * cxChar - 3, (h + 3) * cyChar + 1);
  SelectObject(hdc, oldpen);
  SelectObject(hdc, oldbrush);
  SelectObject(hdc, oldfont);
  EndPaint(window, &ps);
  DisplayQueueData(0, static_cast<SHORT>(queuenum - 1));
}
