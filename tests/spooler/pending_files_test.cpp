// The takeover of printed files and the pending lists: names, scans, the list
// file kept current, restored at start, and read as outside input.
#include <set>

#include "engine_fixture.h"

namespace {

class PendingFilesTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    blockLPR = 1;  // files stay pending: nothing is sent in these tests
  }
  static void Scan() { SendMessageA(hwnd, WM_SCANSPOOL, 0, 0); }
  static void WriteList(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    WriteFile(SpoolPath("TOLVANE.SPL"), text);
  }
};

TEST_F(PendingFilesTest, TakeoverNamesAreEightDotThree) {
  struct {
    long seconds;
    const char *name;
  } cases[] = {{733000000, "LP733000.000"}, {123456, "LP123456.TMP"}, {12345, "LP12345.TMP"},
               {999999999, "LP999999.999"}, {1700000000, "L1700000.000"},
               {2147483647, "L2147483.647"}};
  for (const auto &c : cases) {
    char name[13];
    FormatTakeoverName(c.seconds, name);
    EXPECT_STREQ(name, c.name);
    EXPECT_TRUE(IsTakeoverName(name)) << name;
  }
  for (const char *other : {"..\\LP1.000", "C:LP1.000", "VICTIM.TXT", "LP12345678.000",
                            "LP1.TX", "LPA.000", "TOLVANE.SPL", "LP1.0000", "LP123.00a"}) {
    EXPECT_FALSE(IsTakeoverName(other)) << other;
  }
}

TEST_F(PendingFilesTest, ManyTakeoversInOneSecondGetNamesOfTheirOwn) {
  std::set<std::string> names;
  for (int i = 0; i < 40; i++) {
    char name[13];
    UniqueTakeoverName(name);
    EXPECT_LE(strlen(name), 12u);
    EXPECT_TRUE(IsTakeoverName(name)) << name;
    names.insert(name);
    WriteFile(SpoolPath(name), "x");
  }
  EXPECT_EQ(names.size(), 40u);
}

TEST_F(PendingFilesTest, ScanTakesOverWhatWritersHaveFinished) {
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  AddQueue("C.PRN", "127.0.0.2");
  LoadSpoolfiles();
  WriteFile(SpoolPath("A.PRN"), "job A");
  WriteFile(SpoolPath("B.PRN"), "");
  WriteFile(SpoolPath("C.PRN"), "job C, still being written");
  // A driver in the middle of a job holds the file open.
  HANDLE writer = CreateFileA(SpoolPath("C.PRN").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Scan();
  ASSERT_EQ(Pending(0).size(), 1u);
  EXPECT_FALSE(Exists(SpoolPath("A.PRN")));
  EXPECT_EQ(ReadFile(SpoolPath(Pending(0)[0].c_str())), "job A");
  EXPECT_TRUE(Exists(SpoolPath("B.PRN")));
  EXPECT_EQ(queues[1].filestospool, 0);
  EXPECT_EQ(queues[2].filestospool, 0);
  EXPECT_TRUE(Exists(SpoolPath("C.PRN")));

  CloseHandle(writer);
  Scan();
  ASSERT_EQ(Pending(2).size(), 1u);
  EXPECT_EQ(ReadFile(SpoolPath(Pending(2)[0].c_str())), "job C, still being written");
  EXPECT_EQ(totalfilestospool, 2);
  // Two takeovers in the same second still have names of their own.
  EXPECT_NE(Pending(0)[0], Pending(2)[0]);
}

TEST_F(PendingFilesTest, PrintingToADisabledQueueAsksToEnableIt) {
  AddQueue("A.PRN", "127.0.0.2");
  queues[0].enabled = 0;
  DialogAnswerer answerer;
  SHORT pendingwhenasked = -1;
  answerer.Then([&](const SeenDialog &box) {
    pendingwhenasked = queues[0].filestospool;
    DialogAnswerer::Click(box.hwnd, IDNO);
  });
  WriteFile(SpoolPath("A.PRN"), "first");
  Scan();
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text,
            "You have printed to the network queue A.PRN which is currently disabled. Shall it "
            "be enabled now?");
  EXPECT_EQ(answerer.seen()[0].caption, "Ardenvale");
  EXPECT_EQ(answerer.seen()[0].icon, IDI_INFORMATION);
  EXPECT_EQ(pendingwhenasked, 1);
  EXPECT_EQ(queues[0].enabled, 0);
  EXPECT_EQ(queues[0].filestospool, 1);

  answerer.Press(IDYES);
  WriteFile(SpoolPath("A.PRN"), "second");
  Scan();
  EXPECT_EQ(queues[0].enabled, 1);
  EXPECT_EQ(queues[0].filestospool, 2);
}

TEST_F(PendingFilesTest, ListFileFollowsEveryChange) {
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  LoadSpoolfiles();
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 0 1", "B.PRN 0 1"}));

  WriteFile(SpoolPath("A.PRN"), "one");
  Scan();
  WriteFile(SpoolPath("A.PRN"), "two");
  Scan();
  std::vector<std::string> names = Pending(0);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(ListFileLines(),
            (std::vector<std::string>{"A.PRN 2 1", names[0], names[1], "B.PRN 0 1"}));

  EnableDisableQueue(1, 0);
  EXPECT_EQ(ListFileLines().back(), "B.PRN 0 0");

  EXPECT_EQ(GetTopSpoolFile(0, nullptr, 1), 0);
  EXPECT_FALSE(Exists(SpoolPath(names[0].c_str())));
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 1 1", names[1], "B.PRN 0 0"}));
  EXPECT_FALSE(Exists(SpoolPath("TOLVANE.SPN")));
}

TEST_F(PendingFilesTest, AListThatCannotBeWrittenIsToldOnceAndWrittenLater) {
  AddQueue("A.PRN", "127.0.0.2");
  LoadSpoolfiles();
  // The new list file cannot be created where a directory of its name stands.
  ASSERT_TRUE(CreateDirectoryA(SpoolPath("TOLVANE.SPN").c_str(), nullptr));
  DialogAnswerer answerer;
  WriteFile(SpoolPath("A.PRN"), "one");
  Scan();
  WriteFile(SpoolPath("A.PRN"), "two");
  Scan();
  Pump();
  ASSERT_EQ(Pending(0).size(), 2u);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text.rfind("The list of pending spool files " +
                                              SpoolPath("TOLVANE.SPL") + " cannot be written: ",
                                          0),
            0u)
      << answerer.seen()[0].text;
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 0 1"}));

  RemoveDirectoryA(SpoolPath("TOLVANE.SPN").c_str());
  EnableDisableQueue(0, 1);
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 2 1", Pending(0)[0], Pending(0)[1]}));
}

TEST_F(PendingFilesTest, RestartRestoresListsAndStates) {
  AddQueue("ALPHA.PRN", "127.0.0.2");
  AddQueue("BETA.PRN", "127.0.0.2");
  AddQueue("GAMMA.PRN", "127.0.0.2");
  for (const char *name : {"LP733000.000", "LP733000.001", "LP733000.002", "LP733000.003"}) {
    WriteFile(SpoolPath(name), name);
  }
  WriteList({"alpha.prn 2 1", "LP733000.000", "LP733000.001", "BETA.PRN 2 0", "LP733000.002",
             "LP733000.004", "GAMMA.PRN 0 0", "GONE.PRN 1 1", "LP733000.003"});
  DialogAnswerer answerer;
  EXPECT_EQ(LoadSpoolfiles(), 1);

  EXPECT_EQ(Pending(0), (std::vector<std::string>{"LP733000.000", "LP733000.001"}));
  EXPECT_EQ(Pending(1), (std::vector<std::string>{"LP733000.002"}));
  EXPECT_EQ(queues[0].enabled, 1);
  EXPECT_EQ(queues[1].enabled, 0);
  EXPECT_EQ(queues[2].enabled, 0);
  EXPECT_FALSE(Exists(SpoolPath("LP733000.003")));
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{
                "The spool file " + SpoolPath("LP733000.004") +
                    " belonging to queue BETA.PRN could not be found.",
                "There are 1 spool files for the queue GONE.PRN, but this queue is undefined in "
                "the TOLVANE queue setup file. They are deleted.",
                "There is 1 disabled queue that has queued spool files. You have to manually "
                "enable it in order to have the spool files sent."}));
  // The file now says what the spooler holds.
  EXPECT_EQ(ListFileLines(),
            (std::vector<std::string>{"ALPHA.PRN 2 1", "LP733000.000", "LP733000.001",
                                      "BETA.PRN 1 0", "LP733000.002", "GAMMA.PRN 0 0"}));
}

TEST_F(PendingFilesTest, TwoDisabledQueuesInTheSummary) {
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  WriteFile(SpoolPath("LP733000.000"), "a");
  WriteFile(SpoolPath("LP733000.001"), "b");
  WriteList({"A.PRN 1 0", "LP733000.000", "B.PRN 1 0", "LP733000.001"});
  DialogAnswerer answerer;
  LoadSpoolfiles();
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{
                "There are 2 disabled queues that have queued spool files. You have to "
                "manually enable them in order to have the spool files sent."}));
}

TEST_F(PendingFilesTest, ListLinesThatAreNoSpoolFileNamesTouchNothing) {
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  CreateDirectoryA(SpoolPath("SUB").c_str(), nullptr);
  for (const char *name : {"VICTIM.TXT", "SUB\\LP733000.000", "TOLVANE.QS"}) {
    WriteFile(SpoolPath(name), "keep me");
  }
  const std::string outside = std::string(ws_spooldir) + "..\\VICTIM.TXT";
  WriteFile(outside, "keep me too");
  WriteList({"A.PRN 4 1", "..\\VICTIM.TXT", "VICTIM.TXT", "SUB\\LP733000.000",
             std::string(90, 'X') + "LP733000.000", "GONE.PRN 3 1", outside, "TOLVANE.QS",
             "LP733000.0000"});
  DialogAnswerer answerer;
  LoadSpoolfiles();
  EXPECT_EQ(totalfilestospool, 0);
  for (const char *name : {"VICTIM.TXT", "SUB\\LP733000.000", "TOLVANE.QS"}) {
    EXPECT_EQ(ReadFile(SpoolPath(name)), "keep me") << name;
  }
  EXPECT_EQ(ReadFile(outside), "keep me too");
  DeleteFileA(outside.c_str());
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[1].text, "7 lines of the pending list file " +
                                         SpoolPath("TOLVANE.SPL") +
                                         " are not spool file names and were ignored.");
}

TEST_F(PendingFilesTest, UnlistedTakeoverFilesAreNotLeftBehindSilently) {
  AddQueue("A.PRN", "127.0.0.2");
  WriteFile(SpoolPath("L1700000.000"), "taken over, then the spooler died");
  DialogAnswerer answerer;
  LoadSpoolfiles();
  EXPECT_TRUE(answerer.seen().empty());
  EXPECT_EQ(Pending(0), (std::vector<std::string>{"L1700000.000"}));
}

TEST_F(PendingFilesTest, APortNamedLikeATakeoverFileIsNeverOne) {
  // A job waits in the port LP1.PRN at start; a damaged list names the port.
  AddQueue("LP1.PRN", "127.0.0.2");
  WriteFile(SpoolPath("LP1.PRN"), "printed before the start");
  WriteList({"LP1.PRN 1 1", "LP1.PRN"});
  DialogAnswerer answerer;
  LoadSpoolfiles();
  EXPECT_EQ(totalfilestospool, 0);
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{"1 line of the pending list file " +
                                      SpoolPath("TOLVANE.SPL") +
                                      " is not a spool file name and was ignored."}));
  Scan();
  ASSERT_EQ(Pending(0).size(), 1u);
  EXPECT_NE(Pending(0)[0], "LP1.PRN");
  EXPECT_EQ(ReadFile(SpoolPath(Pending(0)[0].c_str())), "printed before the start");
}

TEST_F(PendingFilesTest, UnlistedTakeoverFilesOfAnUnknownQueueAreReported) {
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  WriteFile(SpoolPath("L1700000.000"), "x");
  WriteFile(SpoolPath("L1700000.00A"), "y");
  WriteFile(SpoolPath("NOTES.TXT"), "not a takeover");
  WriteList({"A.PRN 0 1", "B.PRN 0 1"});
  DialogAnswerer answerer;
  LoadSpoolfiles();
  EXPECT_EQ(totalfilestospool, 0);
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{"The spool directory " + std::string(ws_spooldir) +
                                      " holds 2 printed files that no queue lists: "
                                      "L1700000.000, L1700000.00A. They are kept there and not "
                                      "sent."}));
  EXPECT_TRUE(Exists(SpoolPath("L1700000.000")));
}

TEST_F(PendingFilesTest, TheJournalGivesUnlistedFilesTheirQueue) {
  // The spooler died after renaming ports and before the list file named the
  // files; the journal line of the last rename to a name counts.
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  WriteFile(SpoolPath("L1700000.000"), "for B");
  WriteFile(SpoolPath("L1700000.00A"), "for A");
  WriteFile(SpoolPath("L1700000.00B"), "not journaled");
  WriteList({"A.PRN 0 1", "B.PRN 0 1"});
  WriteFile(SpoolPath("TOLVANE.SPJ"),
            "L1700000.00A B.PRN\r\nL1700000.000 B.PRN\r\nL1700000.00A A.PRN\r\n"
            "L1700000.00C GONE.PRN\r\n");
  DialogAnswerer answerer;
  LoadSpoolfiles();
  EXPECT_EQ(Pending(0), std::vector<std::string>{"L1700000.00A"});
  EXPECT_EQ(Pending(1), std::vector<std::string>{"L1700000.000"});
  EXPECT_EQ(Texts(answerer),
            (std::vector<std::string>{"The spool directory " + std::string(ws_spooldir) +
                                      " holds 1 printed file that no queue lists: "
                                      "L1700000.00B. It is kept there and not sent."}));
  // Once the list file names them, the journal is done with.
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 1 1", "L1700000.00A", "B.PRN 1 1",
                                                       "L1700000.000"}));
  EXPECT_FALSE(Exists(SpoolPath("TOLVANE.SPJ")));
}

TEST_F(PendingFilesTest, DeletingFilesFollowsTheMenu) {
  AddQueue("A.PRN", "127.0.0.2");
  AddQueue("B.PRN", "127.0.0.2");
  LoadSpoolfiles();
  SelectQueue(0);
  EXPECT_EQ(DelSpoolfile(0, 0, 0), 1);  // nothing to delete
  for (const char *job : {"one", "two", "three"}) {
    WriteFile(SpoolPath("A.PRN"), job);
    Scan();
  }
  WriteFile(SpoolPath("B.PRN"), "four");
  Scan();
  for (UINT command : {IDM_RELOADQUEUES, IDM_LOADQUEUES, IDM_SPOOLDIR}) {
    EXPECT_TRUE(Greyed(command)) << command;
  }
  EXPECT_FALSE(Greyed(IDM_DELETEALLFILES));
  EXPECT_FALSE(Greyed(IDM_DELETENEXTFILE));

  std::vector<std::string> names = Pending(0);
  DialogAnswerer answerer;
  answerer.Press(IDYES);
  SendMessageA(hwnd, WM_COMMAND, IDM_DELETENEXTFILE, 0);
  EXPECT_EQ(answerer.seen()[0].text, "Do you really want to delete the spool file?");
  EXPECT_EQ(Pending(0), (std::vector<std::string>{names[1], names[2]}));
  EXPECT_FALSE(Exists(SpoolPath(names[0].c_str())));

  answerer.Press(IDNO);
  SendMessageA(hwnd, WM_COMMAND, IDM_DELETEALLFILES, 0);
  EXPECT_EQ(totalfilestospool, 3);
  answerer.Press(IDYES);
  SendMessageA(hwnd, WM_COMMAND, IDM_DELETEQUEUEFILES, 0);
  EXPECT_EQ(answerer.seen().back().text,
            "Do you really want to delete all spool files of this queue?");
  EXPECT_EQ(queues[0].filestospool, 0);
  EXPECT_EQ(queues[1].filestospool, 1);
  EXPECT_TRUE(Greyed(IDM_DELETENEXTFILE));
  answerer.Press(IDYES);
  SendMessageA(hwnd, WM_COMMAND, IDM_DELETEALLFILES, 0);
  EXPECT_EQ(answerer.seen().back().text, "Do you really want to delete all spool files?");
  EXPECT_EQ(totalfilestospool, 0);
  for (UINT command : {IDM_RELOADQUEUES, IDM_LOADQUEUES, IDM_SPOOLDIR}) {
    EXPECT_FALSE(Greyed(command)) << command;
  }
  EXPECT_TRUE(Greyed(IDM_DELETEALLFILES));
  EXPECT_EQ(ListFileLines(), (std::vector<std::string>{"A.PRN 0 1", "B.PRN 0 1"}));
}

TEST_F(PendingFilesTest, SpoolFileNameCheck) {
  WriteFile(SpoolPath("OLD.PRN"), "x");
  CreateDirectoryA(SpoolPath("DIR.PRN").c_str(), nullptr);
  struct {
    const char *name;
    SHORT result;
  } cases[] = {{"C:X.PRN", 0}, {"SUB\\X.PRN", 0}, {"X", 0},        {".PRN", 0},
               {"OLD.PRN", 1}, {"DIR.PRN", 0},    {"NEW.PRN", 2}, {"A*.PRN", 0}};
  for (const auto &c : cases) EXPECT_EQ(IsValidSpoolfile(c.name), c.result) << c.name;
  EXPECT_FALSE(Exists(SpoolPath("NEW.PRN")));
}

}  // namespace
