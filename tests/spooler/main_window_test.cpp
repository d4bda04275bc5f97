// The main window as it shows on the screen: its size, the frame, the scroll
// bar, what each queue line says and in which colours, the markers of printers
// and of the default printer, the driver box and the menu items it owns. What is
// drawn is read back from the window, character cell by character cell.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "ini_fixture.h"
#include "pixels.h"
#include "resource.h"
#include "spooler_fixture.h"
#include "wine_printer.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(63, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A picture of the client area, and text read out of it cell by cell: each
// cell is compared with the glyphs of the window's font drawn in the colours
// that the text is expected to have, so a wrong colour reads as garbage.
class Screen {
public:
  Screen() {
    RECT r;
    GetClientRect(hwnd, &r);
    width_ = r.right;
    height_ = r.bottom;
    HDC dc = GetDC(hwnd);
    pixels_ = Grab(dc, width_, height_);
    ReleaseDC(hwnd, dc);
  }

  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
    return pixels_[y * width_ + x];
  }

  // count characters from pixel (x, y), one cell (cxChar by cyChar) each.
  std::string Read(int x, int y, int count, COLORREF ink = kBlack, COLORREF paper = kWhite) const {
    std::string text;
    for (int i = 0; i < count; ++i) text += Cell(x + i * cxChar, y, ink, paper);
    return text;
  }

  // The text of a line (row 3 is the first queue), columns 1 to 75: column 0
  // holds the frame, the last ones the scroll bar and the frame.
  std::string Line(int row, COLORREF ink = kBlack, COLORREF paper = kWhite) const {
    return Read(cxChar, row * cyChar, 75, ink, paper);
  }

  int Count(COLORREF colour, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == colour;
    return n;
  }
  int CountInRow(COLORREF colour, int row) const {
    return Count(colour, 0, row * cyChar, width_, (row + 1) * cyChar);
  }

private:
  using Mask = std::vector<COLORREF>;

  static std::vector<COLORREF> Grab(HDC source, int w, int h) {
    return CapturePixels(source, w, h);
  }

  // A cell's pixels. Its last row is left out: the frame's top border runs
  // there under the second header line.
  static Mask CellPixels(const std::vector<COLORREF> &px, int stride, int x, int y) {
    Mask m;
    for (int j = 0; j < cyChar - 1; ++j)
      for (int i = 0; i < cxChar; ++i) m.push_back(px[(y + j) * stride + x + i]);
    return m;
  }

  // The glyph that the cell shows. A neighbour's edge may reach a pixel or two
  // into the cell, so the nearest glyph counts when it is near enough.
  char Cell(int x, int y, COLORREF ink, COLORREF paper) const {
    if (x < 0 || y < 0 || x + cxChar > width_ || y + cyChar > height_) return '?';
    Mask m = CellPixels(pixels_, width_, x, y);
    const std::vector<Mask> &glyphs = Glyphs(ink, paper);
    size_t best = 0, bestdiff = m.size() + 1;
    for (size_t g = 0; g < glyphs.size(); ++g) {
      size_t diff = 0;
      for (size_t k = 0; k < m.size(); ++k) diff += m[k] != glyphs[g][k];
      if (diff < bestdiff) bestdiff = diff, best = g;
    }
    return bestdiff <= 4 ? static_cast<char>(' ' + best) : '?';
  }

  // The printable characters as the window's font draws them in these colours.
  static const std::vector<Mask> &Glyphs(COLORREF ink, COLORREF paper) {
    static std::vector<std::pair<std::pair<COLORREF, COLORREF>, std::vector<Mask>>> cache;
    for (const auto &c : cache)
      if (c.first.first == ink && c.first.second == paper) return c.second;
    std::vector<Mask> glyphs;
    HDC screen = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, cxChar, cyChar);
    HGDIOBJ oldbitmap = SelectObject(mem, bitmap);
    HGDIOBJ oldfont = SelectObject(mem, SpoolerFont());
    SetTextColor(mem, ink);
    SetBkColor(mem, paper);
    for (char c = ' '; c <= '~'; ++c) {
      TextOutA(mem, 0, 0, &c, 1);
      glyphs.push_back(CellPixels(Grab(mem, cxChar, cyChar), cxChar, 0, 0));
    }
    SelectObject(mem, oldfont);
    SelectObject(mem, oldbitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(hwnd, screen);
    cache.push_back({{ink, paper}, glyphs});
    return cache.back().second;
  }

  int width_ = 0, height_ = 0;
  std::vector<COLORREF> pixels_;
};

// What a queue line shows, column by column.
// What a line shows, column by column; columns 1 to 75 as Screen::Line reads them.
std::string Columns(std::initializer_list<std::pair<int, std::string>> texts) {
  std::string line(80, ' ');
  for (const auto &t : texts) line.replace(t.first, t.second.size(), t.second);
  return line.substr(1, 75);
}

bool Greyed(UINT command) {
  return (GetMenuState(mainhmenu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

std::string MenuText(UINT command) {
  char text[64] = "";
  GetMenuStringA(mainhmenu, command, text, sizeof text, MF_BYCOMMAND);
  return text;
}

class MainWindowTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    strcpy(ws_inifile, "C:\\NET\\QUEUES.QS");
    strcpy(cstarttime, "Started 12.12.2026 18:00");
  }
  void TearDown() override {
    ws_inifile[0] = cstarttime[0] = '\0';
    SpoolerTest::TearDown();
  }

  // n queues Q00.PRN, Q01.PRN, ... on the window.
  void MakeQueues(int n) {
    for (int i = 0; i < n; ++i) {
      char name[16];
      snprintf(name, sizeof name, "Q%02d.PRN", i);
      ASSERT_EQ(1, CreateQueue(Queue(name + 1, "server", name)));
    }
    AdjustWindow();
    Pump();
  }

  static RECT ScrollBarRect() {
    RECT r;
    GetWindowRect(hwndscroll, &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&r), 2);
    return r;
  }

  ScopedIniSection ports_{"ports"};
};

TEST_F(MainWindowTest, WithoutQueuesTheWindowIsHeadersFrameAndFooter) {
  MakeQueues(0);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(80 * cxChar, client.right);
  EXPECT_EQ(5 * cyChar + GetSystemMetrics(SM_CYCAPTION), client.bottom);
  EXPECT_EQ(5 * cyChar, winysize);
  EXPECT_EQ(0, scrollbarwidth);
  RECT bar = ScrollBarRect();
  EXPECT_EQ(0, bar.right - bar.left);

  Screen screen;
  // The frame is a flat bar under line 2.
  EXPECT_EQ(kBlack, screen.At(40, 3 * cyChar - 1));
  EXPECT_EQ(kBlack, screen.At(40, 3 * cyChar));
  EXPECT_EQ(kWhite, screen.At(40, 3 * cyChar + 1));
  EXPECT_EQ(kWhite, screen.At(40, 3 * cyChar - 2));
  EXPECT_EQ("Started 12.12.2026 18:00", screen.Read(cxChar, 0, 24, kBlue));
  EXPECT_EQ("Files spooled", screen.Read(51 * cxChar, cyChar, 13));
  EXPECT_EQ(Columns({{1, "Loc. Queue:"}, {16, "Rem. Queue:"}, {28, "Host:"}, {51, "succ./unsucc."}})
                .substr(0, 63),
            screen.Line(2).substr(0, 63));
  int footer = (7 * cyChar) / 2;
  EXPECT_EQ("Spool directory: " + std::string(ws_spooldir),
            screen.Read(cxChar, footer, 17 + static_cast<int>(strlen(ws_spooldir)), kBlue));
  EXPECT_EQ("Queue def. file: C:\\NET\\QUEUES.QS",
            screen.Read(cxChar, (9 * cyChar) / 2, 33, kBlue));
  EXPECT_GT(screen.Count(kBlue, 0, 0, winxsize, cyChar), 20);
  EXPECT_GT(screen.Count(kBlue, 0, footer, winxsize, footer + 2 * cyChar), 20);
  // No driver box.
  EXPECT_EQ(0, screen.Count(kRed, 0, 0, winxsize, winysize));
  EXPECT_EQ(std::string(30, ' '), screen.Read(winxsize / 2, footer, 30));

  for (UINT command : {IDM_SCANQUEUES, IDM_ENABLEQUEUE, IDM_DELETEQUEUE, IDM_EDITQUEUE,
                       IDM_REMOTESTATUS, IDM_DELETENEXTFILE, IDM_DELETEQUEUEFILES})
    EXPECT_TRUE(Greyed(command)) << command;
}

TEST_F(MainWindowTest, AQueueLineShowsItsNamesAndCounters) {
  MakeQueues(2);
  qlist &q = queues[1];
  q.spoolsuccess = 1234;
  q.spoolfail = 5;
  q.filestospool = 2;
  q.tries = 4;
  DisplayQueueData(1, 1);
  queues[0].tries = 1;
  DisplayQueueData(0, 0);
  Screen screen;
  EXPECT_EQ(Columns({{2, "Q01.PRN"}, {16, "01.PRN"}, {28, "server"}, {52, "1234"}, {60, "5"},
                     {67, "2"}, {74, "3"}}),
            screen.Line(4));
  EXPECT_EQ(Columns({{2, "Q00.PRN"}, {16, "00.PRN"}, {28, "server"}, {55, "0"}, {60, "0"},
                     {67, "0"}, {74, "0"}}),
            screen.Line(3, kWhite, kBlack));
  // The selected line: white on black, up to the scroll bar.
  EXPECT_EQ(0, selectedqueue);
  EXPECT_EQ(kBlack, screen.At(3, 3 * cyChar + 1));
  EXPECT_EQ(kBlack, screen.At(winxsize - 5 - scrollbarwidth, 3 * cyChar + 1));
  EXPECT_GT(screen.CountInRow(kWhite, 3), 50);
  EXPECT_EQ(kWhite, screen.At(3, 4 * cyChar + 1));
  EXPECT_GT(screen.CountInRow(kBlack, 4), 50);
}

TEST_F(MainWindowTest, ColoursOfDisabledAndSendingQueues) {
  MakeQueues(3);
  queues[0].enabled = 0;  // selected and disabled: red on black
  queues[2].enabled = 0;
  BeginTransfer(1, nullptr);
  OnProgress(MAKELPARAM(37, 0));
  DisplayQueueData(0, 2);
  Screen screen;
  EXPECT_GT(screen.CountInRow(kRed, 3), 50);
  EXPECT_EQ(kBlack, screen.At(3, 3 * cyChar + 1));
  EXPECT_GT(screen.CountInRow(kGreen, 4), 50);
  EXPECT_EQ(Columns({{2, "Q01.PRN"}, {16, "01.PRN"}, {28, "server"}, {56, "37% of file sent."}}),
            screen.Line(4, kGreen));
  EXPECT_EQ(Columns({{2, "Q00.PRN"}, {16, "00.PRN"}, {28, "server"}, {55, "0"}, {60, "0"},
                     {67, "0"}, {74, "0"}}),
            screen.Line(3, kRed, kBlack));
  EXPECT_EQ("Q02.PRN", screen.Line(5, kRed).substr(1, 7));
  EXPECT_GT(screen.CountInRow(kRed, 5), 50);
  EXPECT_EQ(kWhite, screen.At(3, 5 * cyChar + 1));
  EXPECT_EQ(0, screen.CountInRow(kGreen, 3) + screen.CountInRow(kRed, 4));
  EndTransfer();
}

TEST_F(MainWindowTest, PrinterMarkersAndTheDriverBox) {
  std::string port = SpoolPath("Q01.PRN");
  ScopedProfileKey device("windows", "device");
  ScopedWinePrinter printer("Ardenvale Marked", port.c_str());
  ScopedWinePrinter other("Ardenvale Other", SpoolPath("Q02.PRN").c_str());
  ASSERT_TRUE(printer.ok());
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(printer.MakeDefault());
  MakeQueues(3);
  CheckDefaultPrinter();
  ASSERT_EQ(1, defaultprinter);
  Screen screen;
  EXPECT_EQ(" ", screen.Read(cxChar / 2, 3 * cyChar, 1, kWhite, kBlack));
  EXPECT_EQ("*", screen.Read(cxChar / 2, 4 * cyChar, 1));
  EXPECT_EQ(">", screen.Read(cxChar / 2, 5 * cyChar, 1));

  // Queue 0 has no printer; queue 1 shows its printer's name.
  int top = ((2 * 3 + 7) * cyChar) / 2, left = (4 * winxsize) / 7;
  EXPECT_EQ("No printer driver connected!", screen.Read(left, top, 28, kRed));
  EXPECT_GT(screen.Count(kRed, left, top, winxsize, top + cyChar), 20);
  SelectQueue(1);
  Screen selected;
  EXPECT_EQ("Printer driver for selected queue:", selected.Read(left, top, 34));
  EXPECT_EQ("Ardenvale Marked", selected.Read(left, top + cyChar, 16));
  EXPECT_EQ(0, selected.Count(kRed, left, top, winxsize, top + cyChar));
  // The box's border, under the caption line.
  EXPECT_EQ(kBlack, selected.At(winxsize - 3, top + cyChar));
  EXPECT_EQ(kBlack, selected.At(left - 6, top + cyChar + 2));
}

TEST_F(MainWindowTest, SixteenQueuesScrollFifteenLines) {
  MakeQueues(16);
  EXPECT_EQ(15, queueboxheight);
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), scrollbarwidth);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(20 * cyChar + GetSystemMetrics(SM_CYCAPTION), client.bottom);
  RECT bar = ScrollBarRect();
  EXPECT_EQ(winxsize - 4 - scrollbarwidth, bar.left);
  EXPECT_EQ(3 * cyChar, bar.top);
  EXPECT_EQ(scrollbarwidth, bar.right - bar.left);
  EXPECT_EQ(15 * cyChar, bar.bottom - bar.top);
  int low = -1, high = -1;
  GetScrollRange(hwndscroll, SB_CTL, &low, &high);
  EXPECT_EQ(0, low);
  EXPECT_EQ(15, high);

  Screen first;
  EXPECT_EQ("Q00.PRN", first.Line(3, kWhite, kBlack).substr(1, 7));
  EXPECT_EQ("Q14.PRN", first.Line(17).substr(1, 7));
  // The line stops at the scroll bar.
  EXPECT_EQ(kBlack, first.At(winxsize - 5 - scrollbarwidth, 3 * cyChar + 1));

  SelectQueue(15);
  EXPECT_EQ(1, topqueue);
  EXPECT_EQ(15, GetScrollPos(hwndscroll, SB_CTL));
  Screen scrolled;
  EXPECT_EQ("Q01.PRN", scrolled.Line(3).substr(1, 7));
  EXPECT_EQ("Q15.PRN", scrolled.Line(17, kWhite, kBlack).substr(1, 7));
  EXPECT_EQ(kBlack, scrolled.At(3, 17 * cyChar + 1));
  EXPECT_EQ(kWhite, scrolled.At(3, 3 * cyChar + 1));

  SelectQueue(0);
  EXPECT_EQ(0, topqueue);
  EXPECT_EQ("Q00.PRN", Screen().Line(3, kWhite, kBlack).substr(1, 7));
}

TEST_F(MainWindowTest, QueuesUnderTheCursor) {
  MakeQueues(20);
  SelectQueue(19);
  SelectQueue(5);
  ASSERT_EQ(5, topqueue);
  EXPECT_EQ(7, GetQueueFromCursor(100, 5 * cyChar + 3));
  EXPECT_EQ(5, GetQueueFromCursor(0, 3 * cyChar));
  EXPECT_EQ(19, GetQueueFromCursor(639, 18 * cyChar - 1));
  EXPECT_EQ(-1, GetQueueFromCursor(100, 18 * cyChar));  // below the last line
  EXPECT_EQ(-1, GetQueueFromCursor(100, 2 * cyChar + 5));  // a header line
  EXPECT_EQ(-1, GetQueueFromCursor(100, 0));
}

TEST_F(MainWindowTest, SelectionIsClampedAndSetsItsMenuItems) {
  MakeQueues(3);
  for (UINT command : {IDM_SCANQUEUES, IDM_ENABLEQUEUE, IDM_DELETEQUEUE, IDM_EDITQUEUE,
                       IDM_REMOTESTATUS})
    EXPECT_FALSE(Greyed(command)) << command;
  SelectQueue(100);
  EXPECT_EQ(2, selectedqueue);
  EXPECT_EQ(2, GetScrollPos(hwndscroll, SB_CTL));
  SelectQueue(-5);
  EXPECT_EQ(0, selectedqueue);
  EXPECT_EQ("D&isable queue", MenuText(IDM_ENABLEQUEUE));
  EXPECT_TRUE(Greyed(IDM_DELETENEXTFILE));
  EXPECT_TRUE(Greyed(IDM_DELETEQUEUEFILES));

  queues[1].enabled = 0;
  queues[1].filestospool = 1;
  SelectQueue(1);
  EXPECT_EQ("&Enable queue", MenuText(IDM_ENABLEQUEUE));
  EXPECT_FALSE(Greyed(IDM_ENABLEQUEUE));
  EXPECT_FALSE(Greyed(IDM_DELETENEXTFILE));
  EXPECT_FALSE(Greyed(IDM_DELETEQUEUEFILES));
  // The same selection again refreshes the items after a change.
  queues[1].filestospool = 0;
  SelectQueue(1);
  EXPECT_TRUE(Greyed(IDM_DELETENEXTFILE));
  queues[1].enabled = 1;
}

TEST_F(MainWindowTest, DeletingTheLastQueueLeavesNoStaleLine) {
  MakeQueues(3);
  SelectQueue(2);
  DialogAnswerer answerer;
  ASSERT_EQ(1, DeleteQueue(2));
  AdjustWindow();
  Screen screen;
  int footer = ((2 * 2 + 7) * cyChar) / 2;
  EXPECT_EQ("Spool directory: ", screen.Read(cxChar, footer, 17, kBlue));
  // Between the frame and the footer nothing of the old line is left.
  EXPECT_EQ(0, screen.Count(kBlack, 3, 5 * cyChar + 1, winxsize - 5, footer));
  EXPECT_EQ(0, selectedqueue);
}

}  // namespace
