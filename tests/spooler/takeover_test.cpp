// The spool directory's watch: documents printed back to back through a real
// Wine printer each reach the real LPD server whole, a port is taken over
// without any timer, and a writer that the platform cannot see (a process
// outside Wine) is taken over only once it has written its last block.
#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "ini_fixture.h"
#include "lpd_jobs.h"
#include "wine_printer.h"
#include "winsock_env.h"

namespace {

class TakeoverTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    quentaro_.Set("user", "alice");
    ws_watchspooldir = 1;
  }
  void TearDown() override {
    StopSpoolWatch();
    EngineTest::TearDown();
  }
  // One queue on the real server's queue lp, its list loaded, the watch running.
  static void WatchedQueue() {
    AddQueue("A.PRN", "127.0.0.2", "lp", 'l', 0);
    LoadSpoolfiles();
    StartSpoolWatch();
    ASSERT_TRUE(SpoolWatchRunning());
  }
  static void PrintBackToBack(int count, bool busy);

  ScopedIniSection quentaro_{"Quentaro"};
};

// The data files the server received since before (an earlier ServerDataFiles).
std::vector<std::string> NewOnServer(const std::vector<std::string> &before) {
  std::vector<std::string> now = ServerDataFiles();
  for (const std::string &old : before) {
    auto at = std::find(now.begin(), now.end(), old);
    if (at != now.end()) now.erase(at);
  }
  return now;
}

// An application prints count documents as fast as it can, on a thread of its
// own, while this (the spooler's main) thread runs its messages or, when busy,
// does nothing at all until the application is done. Each must reach the
// server once, byte for byte what the driver writes for it.
void TakeoverTest::PrintBackToBack(int count, bool busy) {
  ASSERT_TRUE(InstallWinePostScriptDriver());
  ScopedWinePrinter printer("Ardenvale back to back", SpoolPath("A.PRN").c_str());
  ASSERT_TRUE(printer.ok());
  std::vector<std::string> texts;
  for (int i = 1; i <= count; i++) texts.push_back("back to back document " + std::to_string(i));
  const std::vector<std::string> before = ServerDataFiles();
  blockLPR = 0;
  DialogAnswerer answerer;

  std::atomic<int> printed{0};
  std::atomic<bool> finished{false};
  std::thread application([&] {
    for (const std::string &text : texts) printed += printer.PrintPage(text.c_str()) ? 1 : 0;
    finished = true;
  });
  if (busy) {
    application.join();
  } else {
    PumpUntil([&] { return finished.load(); }, 30000);
    application.join();
  }
  ASSERT_EQ(printed, count);
  ASSERT_TRUE(PumpUntil(
      [&] {
        return static_cast<int>(NewOnServer(before).size()) >= count && totalfilestospool == 0;
      },
      30000));
  std::vector<std::string> received = NewOnServer(before);

  // What the driver writes for each document, printed one at a time into a
  // port that nobody takes over.
  ScopedWinePrinter reference("Ardenvale reference", SpoolPath("REF.PRN").c_str());
  ASSERT_TRUE(reference.ok());
  for (const std::string &text : texts) {
    ASSERT_TRUE(reference.PrintPage(text.c_str()));
    std::string job = ReadFile(SpoolPath("REF.PRN"));
    DeleteFileA(SpoolPath("REF.PRN").c_str());
    EXPECT_EQ(std::count(received.begin(), received.end(), job), 1) << text;
  }
  EXPECT_EQ(static_cast<int>(received.size()), count);
  EXPECT_EQ(Texts(answerer), std::vector<std::string>{});
}

TEST_F(TakeoverTest, DocumentsPrintedBackToBackAllReachTheServerWhole) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  WatchedQueue();
  PrintBackToBack(5, false);
}

TEST_F(TakeoverTest, NoDocumentWaitsForABusyMainThread) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  WatchedQueue();
  PrintBackToBack(4, true);
}

TEST_F(TakeoverTest, PortIsTakenOverWithoutATimerTick) {
  ws_timerdelay = 0;
  KillTimer(hwnd, 1);
  blockLPR = 1;
  WatchedQueue();
  int ticks = 0, scans = 0;
  MainWindowSpy spy([&](UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_TIMER && wParam == 1) ticks++;
    if (message == WM_SCANSPOOL) scans++;
  });
  WriteFile(SpoolPath("A.PRN"), "printed while no timer runs");
  ASSERT_TRUE(PumpUntil(
      [] { return queues[0].filestospool == 1 && queues[0].hspoolqroot->state == kSpoolReady; },
      5000));
  EXPECT_FALSE(Exists(SpoolPath("A.PRN")));
  const std::string name = Pending(0)[0];
  EXPECT_EQ(ReadFile(SpoolPath(name.c_str())), "printed while no timer runs");
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 1 1", name}));
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(scans, 0);
}

// The Unix path of a file of the spool directory, for a program outside Wine.
std::string UnixPath(const std::string &path) {
  using ToUnix = char *(CDECL *)(LPCWSTR);
  auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return "";
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
  char *unix = toUnix(wide);
  if (unix == nullptr) return "";
  std::string result = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return result;
}

TEST_F(TakeoverTest, WriterOutsideWineIsTakenOverAfterItsLastBlock) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  WatchedQueue();
  const std::string port = UnixPath(SpoolPath("A.PRN"));
  const std::string done = UnixPath(SpoolPath("DONE.TXT"));
  ASSERT_FALSE(port.empty());
  // Ten blocks of 4001 bytes, 150 ms apart (less than the settle time), through
  // one open file, as a program outside Wine writes them.
  std::string expected;
  for (int i = 1; i <= 10; i++) {
    char head[20];
    snprintf(head, sizeof head, "block %02d of 10\n", i);
    expected += head + std::string(4000, 'x') + "\n";
  }
  const std::string script =
      "for i in 01 02 03 04 05 06 07 08 09 10; do printf 'block %s of 10\\n' $i; "
      "head -c 4000 /dev/zero | tr '\\0' x; echo; sleep 0.15; done > '" + port +
      "'; touch '" + done + "'";
  const std::vector<std::string> before = ServerDataFiles();
  blockLPR = 0;
  DialogAnswerer answerer;
  std::string command = "start.exe /unix /bin/sh -c \"" + script + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(PumpUntil([] { return Exists(SpoolPath("DONE.TXT")); }, 20000));
  ASSERT_TRUE(PumpUntil([&] { return !NewOnServer(before).empty() && totalfilestospool == 0; },
                        20000));
  EXPECT_EQ(NewOnServer(before), (std::vector<std::string>{expected}));
  EXPECT_FALSE(Exists(SpoolPath("A.PRN")));
  EXPECT_EQ(Texts(answerer), std::vector<std::string>{});
}

}  // namespace
