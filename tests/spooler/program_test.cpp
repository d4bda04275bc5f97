// TOLVANE.EXE as a program of its own: a second copy, the close with its
// prompts and exit codes, a copy killed right after a takeover, and a close in
// the middle of a transfer. The test answers the program's message boxes the
// way a user would, from outside the process.
#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "engine_fixture.h"
#include "fake_lpd.h"
#include "ini_fixture.h"
#include "program_process.h"
#include "lpd_jobs.h"

namespace {

// A running TOLVANE.EXE, started from the test's directory.
class Spooler : public ProgramProcess {
public:
  Spooler() : ProgramProcess("TOLVANE.EXE") {}
  HWND Main() const { return Find("tolvane"); }
  // Presses OK on every box the program shows now (none waits).
  void DismissBoxes() const {
    for (HWND box; (box = Find("#32770", 0)) != nullptr;) Press(box, IDOK);
  }
  // The main window, once the boxes of the start are out of the way.
  HWND MainPastBoxes(DWORD ms = 20000) const {
    DWORD start = GetTickCount();
    do {
      DismissBoxes();
      if (HWND main = Find("tolvane", 0)) return main;
      Sleep(50);
    } while (GetTickCount() - start < ms);
    return nullptr;
  }
};

// An LPD server that takes a print job's first 200000 data bytes and then
// holds the connection, neither reading nor closing, until Release().
class HeldLpd {
public:
  explicit HeldLpd(const char *address) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(515);
    at.sin_addr.s_addr = inet_addr(address);
    listening_ = bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
                 listen(listener_, 1) == 0;
    if (listening_) thread_ = std::thread([this] { Serve(); });
  }
  ~HeldLpd() {
    Release();
    if (thread_.joinable()) thread_.join();
    closesocket(listener_);
  }
  bool listening() const { return listening_; }
  bool held() const { return held_; }
  // Resets the held connection: the client's transfer fails.
  void Release() {
    if (client_ == INVALID_SOCKET) return;
    linger off{1, 0};
    setsockopt(client_, SOL_SOCKET, SO_LINGER, reinterpret_cast<char *>(&off), sizeof off);
    closesocket(client_);
    client_ = INVALID_SOCKET;
  }

private:
  void Serve() {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    client_ = s;
    for (int command = 0; command < 2; command++) {
      char c = 0;
      while (recv(s, &c, 1, 0) == 1 && c != '\n') {
      }
      send(s, "", 1, 0);
    }
    std::vector<char> data(200000);
    for (int got = 0, n; got < 200000 && (n = recv(s, data.data(), 200000 - got, 0)) > 0;) {
      got += n;
    }
    held_ = true;
  }
  WinsockSession winsock_;
  SOCKET listener_ = INVALID_SOCKET;
  std::atomic<SOCKET> client_{INVALID_SOCKET};
  std::atomic<bool> held_{false};
  bool listening_ = false;
  std::thread thread_;
};

const char kCloseQuestion[] =
    "Do you really want to close the spooler? If you do, files printed to network printers "
    "will no longer be sent!";

class ProgramTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    settings_.Clear();
    settings_.Set("SpoolDir", ws_spooldir);
    settings_.Set("INI-File", SpoolPath("TOLVANE.QS").c_str());
    settings_.Set("TimerTick", "1");
    settings_.Set("LPRWaitTime", "300");
    settings_.Set("MaxSpoolError", "5");
    windows_.Set("spooler", "yes");
    quentaro_.Set("user", "alice");
  }
  static void DefineQueue(const std::string &host, const char *qname) {
    WriteFile(SpoolPath("TOLVANE.QS"), std::string(qname) + " " + host + " A.PRN l\r\n");
  }
  // Waits until the pending list file's first lines are these.
  static bool ListFileShows(const std::vector<std::string> &lines, DWORD ms = 20000) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      std::vector<std::string> now = ListFileLines();
      if (now.size() >= lines.size() && std::equal(lines.begin(), lines.end(), now.begin())) {
        return true;
      }
      Sleep(100);
    }
    return false;
  }

  // Sends a 96 MiB file to lpd, which holds it mid-file, then closes the
  // spooler and lets the transfer go on.
  static void CloseLeavingHeldTransfer(const Spooler &spooler, const HeldLpd &lpd, HWND *main) {
    *main = spooler.Main();
    ASSERT_NE(*main, nullptr);
    WriteFile(SpoolPath("A.PRN"), std::string(96 << 20, 'd'));
    for (int i = 0; i < 200 && !lpd.held(); i++) Sleep(100);
    ASSERT_TRUE(lpd.held());
    PostMessageA(*main, WM_CLOSE, 0, 0);
    spooler.Answer("A file is currently spooled. Shall the spooling be cancelled?", IDNO);
    spooler.Answer(kCloseQuestion, IDOK);
  }

  ScopedIniSection settings_{"TOLVANE"};
  ScopedIniSection windows_{"windows"};
  ScopedIniSection quentaro_{"Quentaro"};
};

TEST_F(ProgramTest, SecondCopyIsRefusedAndTheCloseAsksLast) {
  DefineQueue("127.0.0.2", "lp");
  Spooler first;
  ASSERT_TRUE(first.started());
  HWND main = first.Main();
  ASSERT_NE(main, nullptr);
  {
    Spooler second;
    second.Answer("Ardenvale already running.", IDOK);
    EXPECT_EQ(second.ExitCode(), 0);
  }
  EXPECT_EQ(first.ExitCode(0), -1);

  PostMessageA(main, WM_CLOSE, 0, 0);
  first.Answer(kCloseQuestion, IDCANCEL);
  EXPECT_EQ(first.ExitCode(1000), -1);
  PostMessageA(main, WM_CLOSE, 0, 0);
  first.Answer(kCloseQuestion, IDOK);
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 0 1"}));
}

TEST_F(ProgramTest, KilledRightAfterATakeoverLosesNothing) {
  const std::string serverspool = LprngSpool();
  if (serverspool.empty()) GTEST_SKIP() << "no real LPD server in this run";
  DefineQueue("127.0.0.2", "lp");
  WriteFile(SpoolPath("TOLVANE.SPL"), "A.PRN 0 0\r\n");  // the queue was disabled
  std::string name;
  {
    Spooler spooler;
    ASSERT_NE(spooler.Main(), nullptr);
    WriteFile(SpoolPath("A.PRN"), "printed before the crash");
    // The takeover asks whether to enable the queue: the program dies meanwhile.
    HWND box;
    EXPECT_EQ(spooler.BoxText(&box),
              "You have printed to the network queue A.PRN which is currently disabled. Shall "
              "it be enabled now?");
    spooler.Kill();
    std::vector<std::string> lines = ListFileLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "A.PRN 1 0");
    name = lines[1];
  }
  EXPECT_EQ(ReadFile(SpoolPath(name.c_str())), "printed before the crash");

  Spooler again;
  again.Answer("There is 1 disabled queue that has queued spool files. You have to manually "
               "enable it in order to have the spool files sent.",
               IDOK);
  HWND main = again.Main();
  ASSERT_NE(main, nullptr);
  PostMessageA(main, WM_COMMAND, IDM_ENABLEQUEUE, 0);
  EXPECT_TRUE(ListFileShows({"A.PRN 0 1"}));
  EXPECT_FALSE(Exists(SpoolPath(name.c_str())));
  // The server has the job, under the file's name.
  WIN32_FIND_DATAA found;
  bool arrived = false;
  HANDLE search = FindFirstFileA((serverspool + "hfA*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string ticket = ReadFile(serverspool + found.cFileName);
      if (ticket.find(name) != std::string::npos) {
        arrived = true;
        DeleteFileA((serverspool + found.cFileName).c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  EXPECT_TRUE(arrived);
  PostMessageA(main, WM_CLOSE, 0, 0);
  again.Answer(kCloseQuestion, IDOK);
  EXPECT_EQ(again.ExitCode(), 0);
}

TEST_F(ProgramTest, ClosedDuringATransferTheProgramStillEnds) {
  // The server stalls in the middle of the data file.
  FakeLpd lpd("127.0.0.24", FakeLpd::Script().ReadLine().Ack().ReadLine().Ack().ReadBytes(
                                200000).Send(std::string(64 << 20, 'z')));
  ASSERT_TRUE(lpd.Listening());
  DefineQueue("127.0.0.24", "lp");
  Spooler spooler;
  HWND main = spooler.Main();
  ASSERT_NE(main, nullptr);
  WriteFile(SpoolPath("A.PRN"), std::string(96 << 20, 'd'));
  for (int i = 0; i < 200 && lpd.Accepted() == 0; i++) Sleep(100);
  ASSERT_EQ(lpd.Accepted(), 1);
  Sleep(500);

  PostMessageA(main, WM_CLOSE, 0, 0);
  spooler.Answer("A file is currently spooled. Shall the spooling be cancelled?", IDYES);
  spooler.Answer(kCloseQuestion, IDOK);
  EXPECT_EQ(spooler.ExitCode(), 0);
  std::vector<std::string> lines = ListFileLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "A.PRN 1 1");
}

TEST_F(ProgramTest, ClosedWhileATransferGoesOnTheProgramEndsWhenItReturns) {
  HeldLpd lpd("127.0.0.25");
  ASSERT_TRUE(lpd.listening());
  DefineQueue("127.0.0.25", "lp");
  Spooler spooler;
  HWND main = nullptr;
  // The transfer goes on after the window is gone; the library still pumps.
  CloseLeavingHeldTransfer(spooler, lpd, &main);
  if (HasFatalFailure()) return;
  EXPECT_EQ(spooler.ExitCode(1500), -1);
  EXPECT_FALSE(IsWindow(main));
  lpd.Release();
  EXPECT_EQ(spooler.ExitCode(), 0);
  EXPECT_EQ(ListFileLines()[0], "A.PRN 1 1");
}

TEST_F(ProgramTest, ATransferLeftRunningAtCloseIsCancelledAfterLPRWaitTime) {
  settings_.Set("LPRWaitTime", "6");
  HeldLpd lpd("127.0.0.26");
  ASSERT_TRUE(lpd.listening());
  DefineQueue("127.0.0.26", "lp");
  Spooler spooler;
  HWND main = nullptr;
  // The server stalls for good; with the window gone nobody could cancel.
  CloseLeavingHeldTransfer(spooler, lpd, &main);
  if (HasFatalFailure()) return;
  EXPECT_EQ(spooler.ExitCode(20000), 0);
  EXPECT_EQ(ListFileLines()[0], "A.PRN 1 1");
  // The next start is not refused.
  Spooler again;
  EXPECT_NE(again.Main(), nullptr);
}

TEST_F(ProgramTest, KillLoopLosesAndStrandsNothing) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  WriteFile(SpoolPath("TOLVANE.QS"), "lp 127.0.0.2 A.PRN l\r\nlp 127.0.0.2 B.PRN l\r\n");
  std::mt19937 random(14);
  std::vector<std::string> written;
  // A writer that prints into a port once the last job there has been taken
  // over; the spooler is killed at a random moment, 30 times.
  for (int kill = 0; kill < 30; kill++) {
    Spooler spooler;
    ASSERT_NE(spooler.MainPastBoxes(), nullptr) << "run " << kill;
    const DWORD until = GetTickCount() + 200 + random() % 1500;
    while (GetTickCount() < until) {
      const char *port = random() % 2 ? "A.PRN" : "B.PRN";
      if (!Exists(SpoolPath(port))) {
        std::string id = "kill loop document " + std::to_string(written.size()) + ";";
        WriteFile(SpoolPath(port), id + std::string(random() % 20000, 'k'));
        written.push_back(id);
      }
      Sleep(50 + random() % 100);
      spooler.DismissBoxes();
    }
    spooler.Kill();
  }
  // One more run sends what is left.
  Spooler last;
  HWND main = last.MainPastBoxes();
  ASSERT_NE(main, nullptr);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 120000 &&
         (Exists(SpoolPath("A.PRN")) || Exists(SpoolPath("B.PRN")) ||
          ListFileLines() != std::vector<std::string>{"A.PRN 0 1", "B.PRN 0 1"})) {
    last.DismissBoxes();
    Sleep(100);
  }
  PostMessageA(main, WM_CLOSE, 0, 0);
  last.Answer(kCloseQuestion, IDOK);
  EXPECT_EQ(last.ExitCode(), 0);

  const std::vector<std::string> received = ServerDataFiles();
  int lost = 0;
  for (const std::string &id : written) {
    bool arrived = std::any_of(received.begin(), received.end(), [&](const std::string &job) {
      return job.compare(0, id.size(), id) == 0;
    });
    if (!arrived) lost++;
  }
  // Stranded: a takeover file that no list names.
  const std::vector<std::string> listed = ListFileLines();
  int stranded = 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(SpoolPath("L*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do stranded += std::count(listed.begin(), listed.end(), found.cFileName) == 0 ? 1 : 0;
    while (FindNextFileA(search, &found));
    FindClose(search);
  }
  EXPECT_GE(written.size(), 30u);
  EXPECT_EQ(lost, 0) << "of " << written.size();
  EXPECT_EQ(stranded, 0);
}

}  // namespace
