// A running spooler and printers that come and go: the spooler's timer finds a
// printer added or removed without any notice, a printer connected with
// tolvanectl shows in the spooler's window at once, and a page printed through
// it reaches the real LPD server byte for byte.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lpd_jobs.h"
#include "pixels.h"
#include "tolvanectl_fixture.h"
#include "winsock_env.h"

#include <winspool.h>

namespace {

constexpr char kPrinter[] = "Ardtest Ctl Office";

// Whether the main window shows text as the spooler draws a printer's name: in
// its font, black on white. The text is drawn apart and looked for in a picture
// of the window; a pixel or two at its edges may differ (a neighbour's glyph).
bool WindowShows(const char *text) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  RECT client;
  GetClientRect(hwnd, &client);
  HDC dc = GetDC(hwnd);
  const std::vector<COLORREF> window = CapturePixels(dc, client.right, client.bottom);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldfont = SelectObject(mem, SpoolerFont());
  SIZE size;
  GetTextExtentPoint32A(mem, text, static_cast<int>(strlen(text)), &size);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
  HGDIOBJ oldbitmap = SelectObject(mem, bitmap);
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkColor(mem, RGB(255, 255, 255));
  TextOutA(mem, 0, 0, text, static_cast<int>(strlen(text)));
  const std::vector<COLORREF> drawn = CapturePixels(mem, size.cx, size.cy);
  SelectObject(mem, oldbitmap);
  SelectObject(mem, oldfont);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(hwnd, dc);
  const size_t allowed = drawn.size() / 50;
  for (int y = 0; y + size.cy <= client.bottom; ++y) {
    for (int x = 0; x + size.cx <= client.right; ++x) {
      size_t differ = 0;
      for (int j = 0; j < size.cy && differ <= allowed; ++j)
        for (int i = 0; i < size.cx && differ <= allowed; ++i)
          differ += window[(y + j) * client.right + x + i] != drawn[j * size.cx + i];
      if (differ <= allowed) return true;
    }
  }
  return false;
}

class PrinterConnectionTest : public TolvanectlTest {
protected:
  // One tick of the spooler's one-second timer, as the window gets it.
  static void Tick() { SendMessageA(hwnd, WM_TIMER, 1, 0); }
};

// No notice comes (Wine sends none when a printer is added): the next timer
// tick shows the printer, and the one after its removal shows none.
TEST_F(PrinterConnectionTest, TheTimerSeesPrintersComeAndGo) {
  const SHORT q = AddQueue("E2E.PRN", "lpdhost");
  // Another printer stays the default one: only the list of printers changes.
  ASSERT_TRUE(InstallWinePostScriptDriver());
  ASSERT_EQ(0u, AddPortPrinter(kPrinters[2], SpoolPath("OTHER.PRN").c_str(),
                               kWinePostScriptDriver));
  ASSERT_TRUE(SetDefaultPrinterA(kPrinters[2]));
  Tick();
  ASSERT_STREQ(queues[q].winprinter, "");
  char device[200];
  GetProfileStringA("windows", "device", "", device, sizeof device);
  ASSERT_EQ(0u, AddPortPrinter(kPrinter, SpoolPath("E2E.PRN").c_str(), kWinePostScriptDriver));
  EXPECT_STREQ(queues[q].winprinter, "");  // nothing told the spooler yet
  Tick();
  EXPECT_STREQ(queues[q].winprinter, kPrinter);
  EXPECT_STREQ(queues[q].windriver, kWinePostScriptDriverFile);
  ASSERT_EQ(0u, RemovePrinter(kPrinter));
  Tick();
  EXPECT_STREQ(queues[q].winprinter, "");
  EXPECT_STREQ(queues[q].windriver, "");
  char after[200];
  GetProfileStringA("windows", "device", "", after, sizeof after);
  EXPECT_STREQ(device, after);
}

TEST_F(PrinterConnectionTest, ConnectedWhileTheSpoolerRunsItShowsAndItsPageArrivesWhole) {
  const std::string server = LprngSpool();
  const char *host = std::getenv("ARDENVALE_LPD_HOST");
  if (server.empty() || host == nullptr) GTEST_SKIP() << "no real LPD server in this run";
  WriteSetup(std::string("lp ") + host + " E2E.PRN hl\n");
  const SHORT q = AddQueue("E2E.PRN", host, "lp", 'l', 0);
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  SelectQueue(q);
  Tick();
  ASSERT_STREQ(queues[q].winprinter, "");
  ASSERT_FALSE(WindowShows(kPrinter));

  // The tool's notice reaches the window while the tool runs.
  const ToolRun run = Run("connect E2E.PRN \"Ardtest Ctl Office\"");
  ASSERT_EQ(run.exitcode, 0u) << run.err;
  EXPECT_STREQ(queues[q].winprinter, kPrinter);
  EXPECT_TRUE(WindowShows(kPrinter));

  // A page printed through it, as an application prints, goes out as printed.
  ASSERT_TRUE(PrintTextPage(kPrinter, "Ardenvale test page", "connected while running"));
  const std::string printed = ReadFile(SpoolPath("E2E.PRN"));
  ASSERT_GT(printed.size(), 1000u);
  const std::vector<std::string> before = ServerFileNames("dfA*");
  SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
  ASSERT_EQ(queues[q].filestospool, 1);
  blockLPR = 0;
  PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return queues[q].spoolsuccess == 1 && !TransferRunning(); }));
  std::vector<std::string> arrived;
  for (const std::string &name : ServerFileNames("dfA*"))
    if (std::find(before.begin(), before.end(), name) == before.end()) arrived.push_back(name);
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_TRUE(ReadFile(server + arrived[0]) == printed) << "the job arrived changed";

  const ToolRun gone = Run("disconnect \"Ardtest Ctl Office\"");
  EXPECT_EQ(gone.exitcode, 0u) << gone.err;
  EXPECT_STREQ(queues[q].winprinter, "");
  EXPECT_FALSE(WindowShows(kPrinter));
  ShowWindow(hwnd, SW_HIDE);
}

}  // namespace
