// The settings in WIN.INI [TOLVANE]: the first start through its messages and
// choosers, the timing values completed and written back, the print-spooler
// question.
#include <cstring>
#include <string>

#include "dialog_answerer.h"
#include "ini_fixture.h"
#include "spooler_fixture.h"

namespace {

// Control ids in the choosers: the directory chooser's new-subdirectory field and the file
// chooser's file name field.
constexpr int kNewSubdir = 1167;
constexpr int kFileName = 1152;
const char kSpoolDirMessage[] =
    "You have to specify a valid spool directory. Otherwise you can exit the program by "
    "cancelling the following dialog.";
const char kSetupFileMessage[] =
    "You have to specify a valid queue definition file. Otherwise you can exit the program by "
    "cancelling the following dialog.";
const char kSpoolerQuestion[] = "Printer Spooler is not activated.\n\nActivate it?";

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative char values; the
  // chosen directory is expected back in upper case.
  for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

class SettingsTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    // The fixture's directory is kept before tests blank ws_spooldir, so they can still choose it.
    testdir_ = ws_spooldir;
    tolvane_.Clear();
    // With spooler set to "yes" the spooler question is not asked unless a test changes the value.
    spooler_.Set("yes");
  }
  void TearDown() override {
    // ws_inifile is a global filled by LoadWinIniValues, so it is blanked to keep one test's file
    // name out of the next.
    ws_inifile[0] = '\0';
    SpoolerTest::TearDown();
  }

  // Settings that need no chooser.
  void Known() {
    tolvane_.Set("SpoolDir", testdir_.c_str());
    tolvane_.Set("INI-File", (testdir_ + "TOLVANE.QS").c_str());
  }

  std::string testdir_;
  ScopedIniSection tolvane_{"TOLVANE"};
  ScopedProfileKey spooler_{"windows", "spooler"};
};

TEST_F(SettingsTest, FirstStartAsksForDirectoryAndFileAndWritesTheDefaults) {
  // No spooler line, so the first start ends with the spooler question as its fifth dialog.
  spooler_.Set(nullptr);
  std::string sub = testdir_ + "Spool";
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  ws_spooldir[0] = '\0';
  DialogAnswerer answerer;
  answerer.Press(IDOK);
  answerer.Then([&](const SeenDialog &d) {
    SetDlgItemTextA(d.hwnd, kNewSubdir, sub.c_str());
    // The first OK moves the chooser into the typed directory and the second accepts it.
    DialogAnswerer::Click(d.hwnd, IDOK);  // goes there
    DialogAnswerer::Click(d.hwnd, IDOK);  // and takes it
  });
  answerer.Press(IDOK);
  answerer.Then([&](const SeenDialog &d) {
    SetDlgItemTextA(d.hwnd, kFileName, (testdir_ + "FIRST.QS").c_str());
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  answerer.Press(IDYES);
  ASSERT_EQ(0, LoadWinIniValues());

  // Two messages, two choosers and the spooler question, in that order.
  ASSERT_EQ(5u, answerer.seen().size());
  EXPECT_EQ(kSpoolDirMessage, answerer.seen()[0].text);
  EXPECT_EQ(IDI_INFORMATION, answerer.seen()[0].icon);
  EXPECT_EQ("Ardenvale", answerer.seen()[0].caption);
  EXPECT_EQ(hwnd, answerer.seen()[0].owner);
  EXPECT_EQ("Select Spool Directory", answerer.seen()[1].caption);
  EXPECT_EQ(kSetupFileMessage, answerer.seen()[2].text);
  EXPECT_EQ(IDI_INFORMATION, answerer.seen()[2].icon);
  EXPECT_EQ("Load TOLVANE Queue Setup File", answerer.seen()[3].caption);
  EXPECT_EQ(kSpoolerQuestion, answerer.seen()[4].text);
  EXPECT_EQ(IDI_QUESTION, answerer.seen()[4].icon);
  EXPECT_TRUE(answerer.seen()[4].HasButton(IDYES));
  EXPECT_TRUE(answerer.seen()[4].HasButton(IDNO));

  // The chosen directory comes back in upper case with a trailing backslash, and is written to
  // SpoolDir as such.
  EXPECT_EQ(Upper(sub) + "\\", ws_spooldir);
  EXPECT_EQ(ws_spooldir, tolvane_.Get("SpoolDir"));
  EXPECT_EQ(testdir_ + "FIRST.QS", ws_inifile);
  EXPECT_EQ(ws_inifile, tolvane_.Get("INI-File"));
  // After a first start the three timing values are written with their defaults 10, 30 and 5.
  EXPECT_EQ("10", tolvane_.Get("TimerTick"));
  EXPECT_EQ("30", tolvane_.Get("LPRWaitTime"));
  EXPECT_EQ("5", tolvane_.Get("MaxSpoolError"));
  EXPECT_EQ(10, ws_timerdelay);
  EXPECT_EQ(30, ws_taskwaitsec);
  EXPECT_EQ(5, ws_maxtries);
  char spooler[10];
  GetProfileStringA("windows", "spooler", "", spooler, sizeof spooler);
  EXPECT_STREQ("yes", spooler);
}

TEST_F(SettingsTest, CancellingAFirstStartChooserEndsTheStart) {
  ws_spooldir[0] = '\0';
  DialogAnswerer answerer;
  answerer.Press(IDOK);
  answerer.Press(IDCANCEL);
  // Cancelling the directory chooser makes LoadWinIniValues return -1 after the message and the
  // chooser, and nothing is written.
  EXPECT_EQ(-1, LoadWinIniValues());
  EXPECT_EQ(2u, answerer.seen().size());
  EXPECT_FALSE(tolvane_.Has("SpoolDir"));
  EXPECT_FALSE(tolvane_.Has("TimerTick"));

  // A known directory and no file: only the file's message and chooser.
  tolvane_.Set("SpoolDir", testdir_.c_str());
  answerer.Press(IDOK);
  answerer.Press(IDCANCEL);
  EXPECT_EQ(-1, LoadWinIniValues());
  ASSERT_EQ(4u, answerer.seen().size());
  EXPECT_EQ(kSetupFileMessage, answerer.seen()[2].text);
  EXPECT_EQ("Load TOLVANE Queue Setup File", answerer.seen()[3].caption);
  EXPECT_FALSE(tolvane_.Has("INI-File"));
  EXPECT_FALSE(tolvane_.Has("TimerTick"));
}

TEST_F(SettingsTest, AMissingDirectoryWithAKnownFileAsksOnlyForTheDirectory) {
  tolvane_.Set("INI-File", (testdir_ + "KNOWN.QS").c_str());
  ws_spooldir[0] = '\0';
  DialogAnswerer answerer;
  answerer.Press(IDOK);
  answerer.Then([&](const SeenDialog &d) {
    SetDlgItemTextA(d.hwnd, kNewSubdir, testdir_.c_str());
    DialogAnswerer::Click(d.hwnd, IDOK);
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  // The known file is kept, so only the directory's message and chooser appear.
  ASSERT_EQ(0, LoadWinIniValues());
  ASSERT_EQ(2u, answerer.seen().size());
  EXPECT_EQ(kSpoolDirMessage, answerer.seen()[0].text);
  EXPECT_EQ(Upper(testdir_), ws_spooldir);
  EXPECT_EQ(testdir_ + "KNOWN.QS", ws_inifile);
}

// The rows show the rule: tick 0 is kept, but wait 0 becomes 30 and a missing or negative tick
// becomes 10; "abc" reads as 0 and "+25 seconds" as 25, and both stay written as they were; 99999
// ends at 32767, the largest SHORT, while the file keeps 99999.
TEST_F(SettingsTest, TimingValuesAreCompletedOnlyWhenMissingOrOutOfTheirRule) {
  struct Case {
    const char *timertick, *waittime, *maxerror;  // nullptr: no such line
    SHORT delay, wait, tries;
    const char *writtentick, *writtenwait, *writtenmax;
  } cases[] = {
      {"0", "0", "50", 0, 30, 50, "0", "30", "50"},
      {"-3", "12", "0", 10, 12, 5, "10", "12", "5"},
      {nullptr, nullptr, nullptr, 10, 30, 5, "10", "30", "5"},
      {"abc", "7", "1", 0, 7, 1, "abc", "7", "1"},
      {"+25 seconds", "-4", "99999", 25, -4, 32767, "+25 seconds", "-4", "99999"},
  };
  DialogAnswerer answerer;
  for (const Case &c : cases) {
    tolvane_.Clear();
    Known();
    tolvane_.Set("TimerTick", c.timertick);
    tolvane_.Set("LPRWaitTime", c.waittime);
    tolvane_.Set("MaxSpoolError", c.maxerror);
    // With the directory and file known, no dialog may appear; the check after the loop covers
    // every case.
    ASSERT_EQ(0, LoadWinIniValues());
    std::string which = c.timertick ? c.timertick : "(none)";
    EXPECT_EQ(c.delay, ws_timerdelay) << which;
    EXPECT_EQ(c.wait, ws_taskwaitsec) << which;
    EXPECT_EQ(c.tries, ws_maxtries) << which;
    EXPECT_EQ(c.writtentick, tolvane_.Get("TimerTick")) << which;
    EXPECT_EQ(c.writtenwait, tolvane_.Get("LPRWaitTime")) << which;
    EXPECT_EQ(c.writtenmax, tolvane_.Get("MaxSpoolError")) << which;
  }
  EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(SettingsTest, ThePrintSpoolerQuestion) {
  Known();
  struct Case {
    const char *value;  // nullptr: no such line
    int answer;         // 0: no question expected
    const char *after;
  } cases[] = {{"YES", 0, "YES"}, {"yes", 0, "yes"}, {"no", IDNO, "no"},
               {nullptr, IDYES, "yes"}, {"no", IDYES, "yes"}};
  for (const Case &c : cases) {
    spooler_.Set(c.value);
    // A fresh answerer for each case, so seen() holds only that case's question.
    DialogAnswerer answerer;
    if (c.answer) answerer.Press(c.answer);
    ASSERT_EQ(0, LoadWinIniValues());
    EXPECT_EQ(c.answer ? 1u : 0u, answerer.seen().size()) << (c.value ? c.value : "(none)");
    if (c.answer) {
      EXPECT_EQ(kSpoolerQuestion, answerer.seen()[0].text);
    }
    char spooler[10];
    GetProfileStringA("windows", "spooler", "", spooler, sizeof spooler);
    // "YES" and "yes" are left as written without a question; "no" is asked, and only a Yes answer
    // turns it, or a missing line, into "yes".
    EXPECT_STREQ(c.after, spooler);
  }
}

}  // namespace
