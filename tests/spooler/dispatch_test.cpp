// The dispatch cycle on the real main window: files printed into queues go to
// the real LPD server (LPRng on 127.0.0.2) in queue order; refusals, stalls and
// cancellations against it or a scripted server; the results booked to the
// right queue; commands, keys and mouse; the close sequence's prompts.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine_fixture.h"
#include "lpd_jobs.h"
#include "fake_lpd.h"
#include "ini_fixture.h"
#include "wine_printer.h"
#include "winsock_env.h"

namespace {

class DispatchTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    quentaro_.Set("user", "alice");
    LoadSpoolfiles();
  }
  static void PrintInto(const char *spoolfile, const std::string &content) {
    WriteFile(SpoolPath(spoolfile), content);
    SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
  }
  static void StartSending() {
    blockLPR = 0;
    PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  }
  // Sends queue 0's first file; once the transfer is under way deletes all the
  // queue's files (the terminate question is answered Yes) and runs then.
  // True once the transfer has ended.
  static bool DeleteWhileSending(const std::function<void()> &then = [] {}) {
    bool deleted = false;
    MainWindowSpy spy([&](UINT message, WPARAM wParam, LPARAM) {
      if (message != WM_LPRNOTIFY || wParam != 4 || deleted) return;
      deleted = true;
      blockLPR = 1;
      DelSpoolfile(0, 0, 1);
      then();
    });
    StartSending();
    return PumpUntil([&] { return deleted && !TransferRunning(); }, 60000);
  }
  // A server that takes the receive-job and data-file commands, reads the
  // first bytes of the data file and then stops reading (it sends instead, to
  // a client that does not read), so that the transfer stalls mid-file.
  static FakeLpd::Script StallMidFile() {
    return FakeLpd::Script().ReadLine().Ack().ReadLine().Ack().ReadBytes(200000).Send(
        std::string(64 << 20, 'z'));
  }

  ScopedIniSection quentaro_{"Quentaro"};
};

TEST_F(DispatchTest, PrintedJobsReachTheServerInQueueOrder) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  AddQueue("A.PRN", "127.0.0.2", "lp", 'l', 1);
  AddQueue("B.PRN", "127.0.0.2", "lp", 'f', 0);
  blockLPR = 1;
  // A real driver writes the jobs when the platform has one.
  ASSERT_TRUE(InstallWinePostScriptDriver());
  ScopedWinePrinter printera("Ardenvale test A", SpoolPath("A.PRN").c_str());
  ScopedWinePrinter printerb("Ardenvale test B", SpoolPath("B.PRN").c_str());
  ASSERT_TRUE(printera.ok() && printerb.ok());
  // The later queue's jobs are printed first; the earlier queue still goes first.
  ASSERT_TRUE(printerb.PrintPage("first page for B"));
  SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
  ASSERT_TRUE(printerb.PrintPage("second page for B"));
  SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
  ASSERT_TRUE(printera.PrintPage("page for A"));
  SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
  ASSERT_EQ(queues[0].filestospool, 1);
  ASSERT_EQ(queues[1].filestospool, 2);
  std::vector<std::string> printed;  // what the driver wrote, in the expected order
  for (SHORT q : {0, 1}) {
    for (const std::string &name : Pending(q)) printed.push_back(ReadFile(SpoolPath(name.c_str())));
  }
  for (const std::string &job : printed) ASSERT_GT(job.size(), 1000u);
  std::vector<std::string> before = TicketNames();

  StartSending();
  ASSERT_TRUE(PumpUntil([] { return totalfilestospool == 0 && !TransferRunning(); }));
  EXPECT_EQ(queues[0].spoolsuccess, 1);
  EXPECT_EQ(queues[1].spoolsuccess, 2);
  WIN32_FIND_DATAA found;
  HANDLE left = FindFirstFileA(SpoolPath("L*").c_str(), &found);
  EXPECT_EQ(left, INVALID_HANDLE_VALUE) << "a sent file is still in the spool directory";
  if (left != INVALID_HANDLE_VALUE) FindClose(left);

  std::vector<Ticket> jobs;
  for (const std::string &name : TicketNames()) {
    if (std::find(before.begin(), before.end(), name) == before.end()) {
      jobs.push_back(ReadTicket(name));
    }
  }
  ASSERT_EQ(jobs.size(), 3u);
  // In the order the server received them.
  std::sort(jobs.begin(), jobs.end(), [](const Ticket &a, const Ticket &b) {
    auto at = [](const Ticket &t) {
      return std::stoll(t.at("job_time"), nullptr, 16) * 1000000 +
             std::stoll(t.at("job_time_usec"), nullptr, 16);
    };
    return at(a) < at(b);
  });
  for (size_t i = 0; i < jobs.size(); i++) {
    const std::string datafile = LprngSpool() + DataFileField(jobs[i], "transfername");
    EXPECT_EQ(ReadFile(datafile), printed[i]) << "job " << i;
    EXPECT_EQ(jobs[i]["P"], "alice");
    EXPECT_EQ(DataFileField(jobs[i], "format"), i == 0 ? "l" : "f");
    EXPECT_EQ(jobs[i].count("L"), i == 0 ? 1u : 0u) << "banner page of job " << i;
    DeleteFileA(datafile.c_str());
    DeleteFileA((LprngSpool() + jobs[i]["hf_name"]).c_str());
  }
}

TEST_F(DispatchTest, RefusingServerDisablesTheQueueAfterMaxTries) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  ws_maxtries = 3;
  AddQueue("A.PRN", "127.0.0.2", "nosuchq");
  AddQueue("B.PRN", "127.0.0.2", "nosuchq");
  blockLPR = 1;
  PrintInto("A.PRN", "refused");
  std::string pending = Pending(0)[0];
  int failures = 0;
  MainWindowSpy spy([&](UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_LPRNOTIFY && wParam == 999) failures++;
  });
  DialogAnswerer answerer;
  StartSending();
  ASSERT_TRUE(PumpUntil([] { return queues[0].enabled == 0 && !TransferRunning(); }));
  EXPECT_EQ(failures, 3);
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[0].caption, "Sending a print job");
  EXPECT_EQ(answerer.seen()[1].text,
            "This was the 3. spool error with the recent spool file of queue nosuchq. Queue is "
            "disabled.");
  EXPECT_EQ(answerer.seen()[1].caption, "Ardenvale");
  EXPECT_EQ(answerer.seen()[1].icon, IDI_INFORMATION);
  EXPECT_EQ(queues[0].spoolfail, 1);
  EXPECT_EQ(queues[0].tries, 0);
  EXPECT_EQ(Pending(0), (std::vector<std::string>{pending}));
  EXPECT_TRUE(Exists(SpoolPath(pending.c_str())));
  EXPECT_EQ(ListFileLines()[0], "A.PRN 1 0");
  EXPECT_EQ(queues[1].enabled, 1);
}

TEST_F(DispatchTest, KillCommandEndsATransferStalledMidFile) {
  FakeLpd lpd("127.0.0.21", StallMidFile());
  ASSERT_TRUE(lpd.Listening());
  AddQueue("A.PRN", "127.0.0.21");
  blockLPR = 1;
  PrintInto("A.PRN", std::string(96 << 20, 'd'));
  bool greyedduring = false, killableduring = false;
  bool asked = false;
  MainWindowSpy spy([&](UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_LPRNOTIFY && wParam == 4 && !asked) {
      asked = true;
      greyedduring = Greyed(IDM_SCANQUEUES);
      killableduring = !Greyed(IDM_KILLLPRTASK);
      PostMessageA(hwnd, WM_COMMAND, IDM_KILLLPRTASK, 0);
      blockLPR = 1;  // one attempt: the server takes one connection only
    }
  });
  DialogAnswerer answerer;
  answerer.Press(IDYES);
  StartSending();
  ASSERT_TRUE(PumpUntil([] { return queues[0].tries > 0 && !TransferRunning(); }, 60000));
  EXPECT_TRUE(greyedduring);
  EXPECT_TRUE(killableduring);
  ASSERT_GE(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text, "Do you really want to cancel the spool job?");
  EXPECT_EQ(answerer.seen()[0].icon, IDI_INFORMATION);
  EXPECT_EQ(queues[0].enabled, 1);  // cancelled by command: the queue stays enabled
  EXPECT_EQ(queues[0].filestospool, 1);
  EXPECT_EQ(lpd.Accepted(), 1);
  EXPECT_FALSE(Greyed(IDM_SCANQUEUES));
  EXPECT_TRUE(Greyed(IDM_KILLLPRTASK));
}

TEST_F(DispatchTest, TimerTickThreeGivesScansThreeSecondsApart) {
  ws_timerdelay = 3;
  std::vector<DWORD> scans;
  MainWindowSpy spy([&](UINT message, WPARAM, LPARAM) {
    if (message == WM_SCANSPOOL) scans.push_back(GetTickCount());
  });
  timercount = 0;
  oldelapsed = GetTickCount();
  const DWORD start = oldelapsed;
  ASSERT_EQ(SetLPRTimer(), 0);
  ASSERT_TRUE(PumpUntil([&] { return scans.size() >= 4; }, 20000));
  KillTimer(hwnd, 1);
  // Each gap is three seconds within one timer period, early or late.
  DWORD previous = start;
  for (DWORD at : scans) {
    EXPECT_NEAR(static_cast<double>(at - previous), 3000.0, 1000.0);
    previous = at;
  }
  EXPECT_NEAR(static_cast<double>(scans.back() - start), 12000.0, 1000.0);
}

TEST_F(DispatchTest, DeletingTheFileBeingSentDeletesItOnceTheTransferHasEnded) {
  FakeLpd lpd("127.0.0.23", StallMidFile());
  ASSERT_TRUE(lpd.Listening());
  AddQueue("A.PRN", "127.0.0.23");
  blockLPR = 1;
  PrintInto("A.PRN", std::string(96 << 20, 'd'));
  const std::string name = Pending(0)[0];
  DialogAnswerer answerer;
  answerer.Press(IDYES);
  ASSERT_TRUE(DeleteWhileSending());
  EXPECT_EQ(Texts(answerer), (std::vector<std::string>{
                                 "This will delete the currently active spool file. Shall the "
                                 "running spool job be terminated?"}));
  EXPECT_EQ(totalfilestospool, 0);
  EXPECT_FALSE(Exists(SpoolPath(name.c_str())));
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 0 1"}));
}

TEST_F(DispatchTest, LongTransferPromptCancelsAndDisables) {
  FakeLpd lpd("127.0.0.22", StallMidFile());
  ASSERT_TRUE(lpd.Listening());
  AddQueue("A.PRN", "127.0.0.22");
  blockLPR = 1;
  PrintInto("A.PRN", std::string(96 << 20, 'd'));
  ws_taskwaitsec = 1;
  oldelapsed = GetTickCount();
  ASSERT_EQ(SetLPRTimer(), 0);
  DialogAnswerer answerer;
  answerer.Press(IDYES);
  StartSending();
  ASSERT_TRUE(PumpUntil([] { return queues[0].enabled == 0 && !TransferRunning(); }, 60000));
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[0].text, "Spooling takes quite long to complete. Cancel?");
  EXPECT_EQ(answerer.seen()[0].icon, IDI_QUESTION);
  EXPECT_EQ(answerer.seen()[1].text,
            "LPR Task has been killed. The corresponding queue has been disabled.");
  EXPECT_EQ(queues[0].tries, 1);
  EXPECT_EQ(queues[0].filestospool, 1);
  EXPECT_EQ(lpd.Accepted(), 1);
}

TEST_F(DispatchTest, NoLongTransferPromptOnceTheCallHasReturned) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  ws_maxtries = 1;
  ws_taskwaitsec = 1;
  AddQueue("A.PRN", "127.0.0.2", "nosuchq");
  AddQueue("B.PRN", "127.0.0.2", "lp");
  blockLPR = 1;
  PrintInto("A.PRN", "refused");
  oldelapsed = GetTickCount();
  ASSERT_EQ(SetLPRTimer(), 0);
  DialogAnswerer answerer;
  // The library's error box opens after the call has returned: the transfer
  // has ended, so the timer asks nothing while it stays open beyond LPRWaitTime
  // (a Yes there used to cancel and disable whatever ran next).
  answerer.Then([](const SeenDialog &box) {
    Sleep(2500);
    PumpUntil([] { return false; }, 500);
    DialogAnswerer::Click(box.hwnd, IDOK);
  });
  answerer.Press(IDYES);
  StartSending();
  ASSERT_TRUE(PumpUntil([] { return queues[0].enabled == 0 && !TransferRunning(); }));
  KillTimer(hwnd, 1);
  std::vector<std::string> texts = Texts(answerer);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1],
            "This was the 1. spool error with the recent spool file of queue nosuchq. Queue is "
            "disabled.");
  EXPECT_EQ(queues[1].enabled, 1);
}

TEST_F(DispatchTest, ResultIsBookedToItsQueueAndOnlyTheSentFileGoes) {
  if (LprngSpool().empty()) GTEST_SKIP() << "no real LPD server in this run";
  AddQueue("M.PRN", "127.0.0.2", "raw");
  blockLPR = 1;
  PrintInto("M.PRN", "the file being sent");
  std::string second;
  bool done = false;
  MainWindowSpy spy([&](UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_LPRNOTIFY || wParam != 4 || done) return;
    done = true;
    // Meanwhile a queue is defined in front, another job is printed, and the
    // file being sent leaves the list (as a purge at close does).
    AddQueue("A.PRN", "127.0.0.2", "raw");
    PrintInto("M.PRN", "printed during the transfer");
    second = Pending(1).back();
    blockLPR = 1;
    GetTopSpoolFile(1, nullptr, 1);
  });
  StartSending();
  ASSERT_TRUE(PumpUntil([&] { return done && !TransferRunning(); }));
  ASSERT_EQ(queuenum, 2);
  EXPECT_EQ(queues[1].spoolsuccess, 1);
  EXPECT_EQ(queues[0].spoolsuccess, 0);
  EXPECT_EQ(Pending(1), (std::vector<std::string>{second}));
  EXPECT_EQ(ReadFile(SpoolPath(second.c_str())), "printed during the transfer");
}

TEST_F(DispatchTest, HostNameTooLongForARequestIsNeverCut) {
  const char *host = "printserver-with-a-long-name.example";  // 36 characters
  AddQueue("A.PRN", host);
  AddQueue("B.PRN", "127.0.0.2", "raw");
  blockLPR = 1;
  PrintInto("A.PRN", "stays");
  int requests = 0;
  MainWindowSpy spy([&](UINT message, WPARAM, LPARAM) {
    if (message == WM_LPRNOTIFY) requests++;
  });
  DialogAnswerer answerer;
  StartSending();
  ASSERT_TRUE(PumpUntil([] { return queues[0].enabled == 0; }));
  Pump();
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{
                "The host name printserver-with-a-long-name.example of queue A.PRN is longer "
                "than 31 characters, so no file can be sent to it. Queue is disabled; its spool "
                "files stay queued."}));
  EXPECT_EQ(queues[0].filestospool, 1);
  EXPECT_EQ(ListFileLines()[0], "A.PRN 1 0");
}

TEST_F(DispatchTest, KeysScrollBarAndMouseMoveTheSelection) {
  for (int i = 0; i < 20; i++) {
    char name[13];
    snprintf(name, sizeof name, "Q%02d.PRN", i);
    AddQueue(name, "127.0.0.2");
  }
  AdjustWindow();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  struct {
    WPARAM key;
    SHORT selected;
  } keys[] = {{VK_NEXT, 15}, {VK_NEXT, 19}, {VK_UP, 18}, {VK_LEFT, 17}, {VK_RIGHT, 18},
              {VK_HOME, 0},  {VK_DOWN, 1},  {VK_END, 19}, {VK_PRIOR, 4}};
  for (const auto &k : keys) {
    SendMessageA(hwnd, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(selectedqueue, k.selected) << "key " << k.key;
  }
  SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0);
  EXPECT_EQ(selectedqueue, 7);
  EXPECT_EQ(GetFocus(), hwnd);

  SendMessageA(hwnd, WM_KEYDOWN, VK_HOME, 0);
  auto line = [](int r) { return MAKELPARAM(10, r * cyChar + cyChar / 2); };
  SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, line(3 + 2));
  EXPECT_EQ(selectedqueue, 2);
  SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, line(3 + 5));
  EXPECT_EQ(selectedqueue, 5);
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, line(3 + 6));
  EXPECT_EQ(selectedqueue, 5);
  SendMessageA(hwnd, WM_LBUTTONUP, 0, line(3 + 5));
  EXPECT_EQ(queues[5].enabled, 1);  // a plain click toggles nothing

  // A double click on a queue line toggles that queue; on the header, nothing.
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
    SendMessageA(hwnd, m, m == WM_LBUTTONUP ? 0 : MK_LBUTTON, line(3 + 4));
  }
  EXPECT_EQ(selectedqueue, 4);
  EXPECT_EQ(queues[4].enabled, 0);
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
    SendMessageA(hwnd, m, m == WM_LBUTTONUP ? 0 : MK_LBUTTON, line(1));
  }
  EXPECT_EQ(selectedqueue, 4);
  EXPECT_EQ(queues[4].enabled, 0);

  RECT before, after;
  GetWindowRect(hwnd, &before);
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE | 0x0008, 0);
  GetWindowRect(hwnd, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  ShowWindow(hwnd, SW_HIDE);
}

TEST_F(DispatchTest, EndingWindowsAsksOnlyWhatIsOpen) {
  DialogAnswerer answerer;
  EXPECT_NE(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_TRUE(answerer.seen().empty());

  queuelistchanged = 1;
  answerer.Press(IDCANCEL);
  EXPECT_EQ(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), 0);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text,
            "The queue setup has unsaved changes. Do you want to save them before exit?");
  EXPECT_EQ(blockLPR, 0);
  queuelistchanged = 0;
}

TEST_F(DispatchTest, ListThatCannotBeWrittenOffersToPurge) {
  AddQueue("A.PRN", "127.0.0.2");
  blockLPR = 1;
  PrintInto("A.PRN", "one");
  PrintInto("A.PRN", "two");
  // The new list file cannot be created where a directory of its name stands.
  ASSERT_TRUE(CreateDirectoryA(SpoolPath("TOLVANE.SPN").c_str(), nullptr));
  DialogAnswerer answerer;
  answerer.Press(IDCANCEL);
  EXPECT_EQ(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(totalfilestospool, 2);
  EXPECT_EQ(blockLPR, 0);
  blockLPR = 1;
  answerer.Press(IDOK);
  answerer.Press(IDOK);
  EXPECT_NE(SendMessageA(hwnd, WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{
                "There are still 2 unspooled files that cannot be retained. If you continue, "
                "they will be purged!",
                "There are still 2 unspooled files that cannot be retained. If you continue, "
                "they will be purged!",
                "2 spool files have been deleted."}));
  EXPECT_EQ(totalfilestospool, 0);
}

// While a chooser or a box is open, its modal loop runs the scans: a job
// printed then is taken over. Reloading the table or moving the spool
// directory afterwards would lose it, so both are refused, and the job stays
// listed and is sent.
class ReplaceWhilePendingTest : public DispatchTest {
protected:
  static constexpr const char *kJob = "printed while a dialog was open";
  void SetUp() override {
    DispatchTest::SetUp();
    AddQueue("A.PRN", "127.0.0.2");
    blockLPR = 1;  // sent only once the dialogs are over
  }
  void TearDown() override {
    ws_inifile[0] = '\0';
    DispatchTest::TearDown();
  }
  static void PressNow(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  static std::string Setting(const char *key) {
    char value[MAX_PATH] = "";
    GetProfileStringA("TOLVANE", key, "", value, sizeof value);
    return value;
  }
  // The queue, its pending job and the list file as they were, the refusal
  // told last; then the job goes to the server.
  static void ExpectJobKept(const DialogAnswerer &answerer, const std::string &refused) {
    ASSERT_EQ(queuenum, 1);
    EXPECT_STREQ(queues[0].spoolfile, "A.PRN");
    const std::vector<std::string> names = Pending(0);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(totalfilestospool, 1);
    EXPECT_EQ(ReadFile(SpoolPath(names[0].c_str())), kJob);
    EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 1 1", names[0]}));
    for (UINT command : {IDM_RELOADQUEUES, IDM_LOADQUEUES, IDM_SPOOLDIR}) {
      EXPECT_TRUE(Greyed(command)) << command;
    }
    EXPECT_FALSE(Greyed(IDM_DELETEALLFILES));
    ASSERT_FALSE(answerer.seen().empty());
    const SeenDialog &box = answerer.seen().back();
    EXPECT_EQ(box.text, "Spool files are pending or being sent, so " + refused +
                            ". Please try again when they have been sent or deleted.");
    EXPECT_EQ(box.caption, "Ardenvale");
    EXPECT_EQ(box.owner, hwnd);

    if (LprngSpool().empty()) return;  // no real server in this run
    const std::vector<std::string> before = TicketNames();
    StartSending();
    ASSERT_TRUE(PumpUntil([] { return totalfilestospool == 0 && !TransferRunning(); }));
    EXPECT_EQ(queues[0].spoolsuccess, 1);
    EXPECT_FALSE(Exists(SpoolPath(names[0].c_str())));
    int received = 0;
    for (const std::string &name : TicketNames()) {
      if (std::find(before.begin(), before.end(), name) != before.end()) continue;
      Ticket job = ReadTicket(name);
      const std::string datafile = LprngSpool() + DataFileField(job, "transfername");
      received += ReadFile(datafile) == kJob;
      DeleteFileA(datafile.c_str());
      DeleteFileA((LprngSpool() + name).c_str());
    }
    EXPECT_EQ(received, 1);
  }
  ScopedProfileKey startupfile_{"TOLVANE", "INI-File"};
  ScopedProfileKey spooldir_{"TOLVANE", "SpoolDir"};
};

TEST_F(ReplaceWhilePendingTest, NeitherIsReplacedWhileADeletedFileIsStillBeingSent) {
  FakeLpd lpd("127.0.0.27", StallMidFile());
  ASSERT_TRUE(lpd.Listening());
  lstrcpyA(queues[0].host, "127.0.0.27");
  WriteFile(SpoolPath("OTHER.QS"), "lp 127.0.0.2 B.PRN f\r\n");
  strcpy(ws_inifile, SpoolPath("OTHER.QS").c_str());
  const std::string old = ws_spooldir;
  ASSERT_TRUE(CreateDirectoryA(SpoolPath("NEW").c_str(), nullptr));
  PrintInto("A.PRN", std::string(96 << 20, 'd'));
  const std::string name = Pending(0)[0];
  // With the file off its list, only the running transfer still holds it.
  SHORT reloaded = 0;
  bool moved = true;
  DialogAnswerer answerer;
  answerer.Press(IDYES);
  ASSERT_TRUE(DeleteWhileSending([&] {
    reloaded = LoadQueueSetup();
    moved = ChangeSpoolDirectory((old + "NEW\\").c_str());
  }));
  EXPECT_EQ(reloaded, kQueueSetupRefused);
  EXPECT_FALSE(moved);
  const std::string refusal = "Spool files are pending or being sent, so %s. Please try again "
                              "when they have been sent or deleted.";
  auto refused = [&](const char *what) {
    std::string text = refusal;
    return text.replace(text.find("%s"), 2, what);
  };
  EXPECT_EQ(Texts(answerer), (std::vector<std::string>{
                                 "This will delete the currently active spool file. Shall the "
                                 "running spool job be terminated?",
                                 refused("the queue definitions are not loaded"),
                                 refused("the spool directory is not changed")}));
  ASSERT_EQ(queuenum, 1);
  EXPECT_STREQ(queues[0].spoolfile, "A.PRN");
  EXPECT_EQ(ws_spooldir, old);
  // The put-off delete found the file where it was.
  EXPECT_FALSE(Exists(SpoolPath(name.c_str())));
}

TEST_F(ReplaceWhilePendingTest, LoadChooserKeepsTheTableOfAJobTakenOverMeanwhile) {
  WriteFile(SpoolPath("OTHER.QS"), "lp 127.0.0.2 B.PRN f\r\n");
  strcpy(ws_inifile, SpoolPath("CURRENT.QS").c_str());
  const std::string current = ws_inifile;
  startupfile_.Set(current.c_str());
  DialogAnswerer answerer;
  answerer.Then([](const SeenDialog &chooser) {
    PrintInto("A.PRN", kJob);
    SetDlgItemTextA(chooser.hwnd, 1152, "OTHER.QS");
    DialogAnswerer::Click(chooser.hwnd, IDOK);
  });
  answerer.Press(IDYES);  // the chosen file as the default
  SendMessageA(hwnd, WM_COMMAND, IDM_LOADQUEUES, 0);
  ASSERT_EQ(answerer.seen().size(), 3u);
  // Saving now writes the table to the file it came from, not over the chosen one.
  EXPECT_EQ(ws_inifile, current);
  EXPECT_EQ(Setting("INI-File"), current);
  ExpectJobKept(answerer, "the queue definitions are not loaded");
}

TEST_F(ReplaceWhilePendingTest, MissingSetupFileBoxKeepsTheTableOfAJobTakenOverMeanwhile) {
  strcpy(ws_inifile, SpoolPath("MISSING.QS").c_str());
  DialogAnswerer answerer;
  answerer.Then([](const SeenDialog &box) {
    PrintInto("A.PRN", kJob);
    DialogAnswerer::Click(box.hwnd, IDOK);
  });
  SendMessageA(hwnd, WM_COMMAND, IDM_RELOADQUEUES, 0);
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[0].text,
            "Cannot open queue setup file " + SpoolPath("MISSING.QS") + ". Please check.");
  ExpectJobKept(answerer, "the queue definitions are not loaded");
}

TEST_F(ReplaceWhilePendingTest, SpoolDirChooserKeepsTheDirectoryOfAJobTakenOverMeanwhile) {
  const std::string old = ws_spooldir;
  spooldir_.Set(old.c_str());
  ASSERT_TRUE(CreateDirectoryA(SpoolPath("NEW").c_str(), nullptr));
  DialogAnswerer answerer;
  answerer.Then([](const SeenDialog &chooser) {
    PrintInto("A.PRN", kJob);
    SetDlgItemTextA(chooser.hwnd, 1167, "NEW");
    PressNow(chooser.hwnd, IDOK);  // into NEW
    PressNow(chooser.hwnd, IDOK);  // and choose it
  });
  SendMessageA(hwnd, WM_COMMAND, IDM_SPOOLDIR, 0);
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(ws_spooldir, old);
  EXPECT_EQ(Setting("SpoolDir"), old);
  EXPECT_TRUE(HasPort((old + "A.PRN").c_str()));
  EXPECT_FALSE(HasPort((old + "NEW\\A.PRN").c_str()));
  ExpectJobKept(answerer, "the spool directory is not changed");
}

}  // namespace
