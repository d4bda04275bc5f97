// The setup-file and spool-directory choosers, driven as a user drives them:
// a name typed into the dialog's field and a button pressed, the questions and
// messages answered, and what the choice changed read back.
#include "spooler_fixture.h"

#include <commdlg.h>

#include <cstring>
#include <fstream>
#include <string>

#include "dialog_answerer.h"
#include "ini_fixture.h"

namespace {

constexpr int kFileName = 1152;
constexpr int kNewSubdir = 1167;
constexpr int kShownDirectory = 1088;
constexpr int kDirectoryList = 1121;
constexpr int kCreate = 1039;
const char kDefaultQuestion[] = "Shall this be the default queue setup file for program startup?";

std::string Text(HWND dialog, int id) {
  char text[MAX_PATH];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// The common dialog keeps the current directory at the one it shows.
std::string FolderOf(HWND) {
  char folder[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  return folder;
}

// A button pressed at once; the dialog's answer, boxes included, is over when it returns.
void PressNow(HWND dialog, int id) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string Upper(std::string s) {
  for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class ChoosersTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    ws_inifile[0] = '\0';
    tolvane_.Clear();  // what a chooser writes is all the section then holds
  }
  void TearDown() override {
    ws_inifile[0] = '\0';
    SpoolerTest::TearDown();
  }

  // The answer of a setup-file chooser: type name and press OK.
  static DialogAnswerer::Action Choose(std::string name, std::string *folder = nullptr,
                                       std::string *shown = nullptr) {
    return [=](const SeenDialog &d) {
      HWND dialog = d.hwnd;
      if (folder) *folder = FolderOf(dialog);
      if (shown) *shown = Text(dialog, kFileName);
      SetDlgItemTextA(dialog, kFileName, name.c_str());
      DialogAnswerer::Click(dialog, IDOK);
    };
  }

  ScopedIniSection tolvane_{"TOLVANE"};
  ScopedIniSection ports_{"ports"};
};

TEST_F(ChoosersTest, SetupFileChoosersOpenWhereTheCurrentFileIs) {
  std::string net = SpoolPath("NET");
  ASSERT_TRUE(CreateDirectoryA(net.c_str(), nullptr));
  strcpy(ws_inifile, (net + "\\QUEUES.QS").c_str());
  std::string folder, shown;
  DialogAnswerer answerer;
  answerer.Then([&](const SeenDialog &d) {
    folder = FolderOf(d.hwnd);
    shown = Text(d.hwnd, kFileName);
    DialogAnswerer::Click(d.hwnd, IDCANCEL);
  });
  EXPECT_EQ(0, INIFileLoadDialog(0));
  EXPECT_EQ(Lower(net), Lower(folder));
  EXPECT_EQ("QUEUES.QS", shown);
  EXPECT_EQ("Load TOLVANE Queue Setup File", answerer.seen()[0].caption);

  answerer.Then([&](const SeenDialog &d) {
    folder = FolderOf(d.hwnd);
    shown = Text(d.hwnd, kFileName);
    DialogAnswerer::Click(d.hwnd, IDCANCEL);
  });
  EXPECT_EQ(0, INIFileSaveDialog(0));
  EXPECT_EQ(Lower(net), Lower(folder));
  EXPECT_EQ("QUEUES.QS", shown);
  EXPECT_EQ("Save TOLVANE Queue Setup File", answerer.seen()[1].caption);
  EXPECT_EQ(net + "\\QUEUES.QS", ws_inifile);  // cancel changes nothing
  EXPECT_FALSE(tolvane_.Has("INI-File"));

  // Without a setup file: TOLVANE.QS in the program's directory.
  ws_inifile[0] = '\0';
  strcpy(modulepath, (net + "\\").c_str());
  answerer.Then([&](const SeenDialog &d) {
    folder = FolderOf(d.hwnd);
    shown = Text(d.hwnd, kFileName);
    DialogAnswerer::Click(d.hwnd, IDCANCEL);
  });
  EXPECT_EQ(0, INIFileLoadDialog(0));
  modulepath[0] = '\0';
  EXPECT_EQ(Lower(net), Lower(folder));
  EXPECT_EQ("TOLVANE.QS", shown);
}

TEST_F(ChoosersTest, LoadChooserTakesATypedNameWithItsDefaultExtension) {
  strcpy(ws_inifile, SpoolPath("OLD.QS").c_str());
  DialogAnswerer answerer;
  answerer.Then(Choose("NEW"));
  answerer.Press(IDNO);
  EXPECT_EQ(1, INIFileLoadDialog(0));
  EXPECT_EQ(Lower(SpoolPath("NEW.INI")), Lower(ws_inifile));
  EXPECT_FALSE(tolvane_.Has("INI-File"));
  ASSERT_EQ(2u, answerer.seen().size());
  EXPECT_EQ(kDefaultQuestion, answerer.seen()[1].text);
  EXPECT_EQ("Ardenvale", answerer.seen()[1].caption);
  EXPECT_TRUE(answerer.seen()[1].HasButton(IDYES));
  EXPECT_TRUE(answerer.seen()[1].HasButton(IDNO));
  EXPECT_EQ(2u, answerer.seen()[1].buttons.size());

  answerer.Then(Choose("OTHER.QS"));
  answerer.Press(IDYES);
  EXPECT_EQ(1, INIFileLoadDialog(0));
  EXPECT_EQ(Lower(SpoolPath("OTHER.QS")), Lower(ws_inifile));
  EXPECT_EQ(ws_inifile, tolvane_.Get("INI-File"));

  // As the default: no question.
  answerer.Then(Choose("THIRD.QS"));
  EXPECT_EQ(1, INIFileLoadDialog(1));
  EXPECT_EQ(Lower(SpoolPath("THIRD.QS")), Lower(ws_inifile));
  EXPECT_EQ(ws_inifile, tolvane_.Get("INI-File"));
  EXPECT_EQ(5u, answerer.seen().size());
}

TEST_F(ChoosersTest, SaveChooserWritesTheTableAndAsksOnlyForAnotherName) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN", 'l', 0)));
  std::string current = SpoolPath("CURRENT.QS");
  strcpy(ws_inifile, current.c_str());
  queuelistchanged = 1;
  DialogAnswerer answerer;
  answerer.Then(Choose("CURRENT.QS"));
  EXPECT_EQ(1, INIFileSaveDialog(0));
  EXPECT_EQ(1u, answerer.seen().size());  // no question
  EXPECT_TRUE(Exists(current));
  EXPECT_EQ(0, queuelistchanged);
  EXPECT_FALSE(tolvane_.Has("INI-File"));

  answerer.Then(Choose("ELSEWHERE.QS"));
  answerer.Press(IDNO);
  EXPECT_EQ(1, INIFileSaveDialog(0));
  EXPECT_EQ(kDefaultQuestion, answerer.seen()[2].text);
  EXPECT_EQ(current, ws_inifile);
  EXPECT_TRUE(Exists(SpoolPath("ELSEWHERE.QS")));
  EXPECT_FALSE(tolvane_.Has("INI-File"));

  answerer.Then(Choose("NAMED"));
  answerer.Press(IDYES);
  EXPECT_EQ(1, INIFileSaveDialog(0));
  EXPECT_EQ(Lower(SpoolPath("NAMED.INI")), Lower(ws_inifile));
  EXPECT_EQ(ws_inifile, tolvane_.Get("INI-File"));
  std::ifstream saved(ws_inifile);
  std::string line;
  std::getline(saved, line);
  EXPECT_EQ("lp server1 LASER.PRN hl", line);
}

TEST_F(ChoosersTest, AFailedSaveOpensTheChooserAgain) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  std::string start = SpoolPath("START.QS");
  strcpy(ws_inifile, start.c_str());
  std::string locked = SpoolPath("LOCKED.QS");
  std::ofstream(locked) << "kept\n";
  HANDLE reader = CreateFileA(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  DialogAnswerer answerer;
  answerer.Then(Choose("LOCKED.QS"));
  std::string failure;
  bool again = false;
  // Whether the dialog asks before replacing the file is the platform's affair.
  for (int box = 0; box < 3; ++box)
    answerer.Then([&](const SeenDialog &d) {
      if (d.caption == "Save TOLVANE Queue Setup File") {
        again = true;
        DialogAnswerer::Click(d.hwnd, IDCANCEL);
      } else if (d.caption == "Ardenvale") {
        failure = d.text;
        DialogAnswerer::Click(d.hwnd, IDOK);
      } else {
        DialogAnswerer::Click(d.hwnd, IDYES);
      }
    });
  EXPECT_EQ(0, INIFileSaveDialog(0));
  CloseHandle(reader);
  EXPECT_EQ(0u, failure.find("Could not write to file " + locked + ": ")) << failure;
  EXPECT_TRUE(again);
  EXPECT_EQ(start, ws_inifile);
}

class SpoolDirChooserTest : public ChoosersTest {
protected:
  void SetUp() override {
    ChoosersTest::SetUp();
    strcpy(olddir_, ws_spooldir);
  }
  char olddir_[80];
};

TEST_F(SpoolDirChooserTest, GoingIntoATypedSubdirectoryAndChoosingIt) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("raw", "server1", "RAW.PRN")));
  std::string sub = SpoolPath("Sub");
  ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
  std::string start, inside, focus;
  bool stayed = false;
  DialogAnswerer answerer;
  answerer.Then([&](const SeenDialog &d) {
    HWND dialog = d.hwnd;
    start = Text(dialog, kShownDirectory);
    focus = std::to_string(GetDlgCtrlID(GetFocus()));
    SetDlgItemTextA(dialog, kNewSubdir, "Sub");
    PressNow(dialog, IDOK);
    stayed = IsWindow(dialog) && Text(dialog, kNewSubdir).empty() && Text(dialog, kFileName) == "FOO.BAR";
    inside = Text(dialog, kShownDirectory);
    PressNow(dialog, IDOK);  // the field is empty: the shown directory is chosen
  });
  EXPECT_EQ(1, SpoolDirDialog());
  EXPECT_EQ(Lower(std::string(olddir_, strlen(olddir_) - 1)), Lower(start));
  EXPECT_EQ("1167", focus);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Lower(sub), Lower(inside));
  EXPECT_EQ(Upper(sub) + "\\", ws_spooldir);
  EXPECT_EQ(ws_spooldir, tolvane_.Get("SpoolDir"));
  EXPECT_EQ("Select Spool Directory", answerer.seen()[0].caption);

  // Every port moved to the new directory, and the user is told to reconnect.
  EXPECT_FALSE(ports_.Has((std::string(olddir_) + "LASER.PRN").c_str()));
  EXPECT_TRUE(ports_.Has((std::string(ws_spooldir) + "LASER.PRN").c_str()));
  EXPECT_TRUE(ports_.Has((std::string(ws_spooldir) + "RAW.PRN").c_str()));
  ASSERT_EQ(2u, answerer.seen().size());
  EXPECT_EQ("The ports belonging to the currently defined printer queues have been renamed "
            "according to the new spool directory, but you have to connect all defined printer "
            "drivers to these new ports manually.",
            answerer.seen()[1].text);
  EXPECT_EQ(hwnd, answerer.seen()[1].owner);
}

TEST_F(SpoolDirChooserTest, ADriveNameSwitchesTheShownDrive) {
  std::string shown, field;
  DialogAnswerer answerer;
  answerer.Then([&](const SeenDialog &d) {
    HWND dialog = d.hwnd;
    SetDlgItemTextA(dialog, kNewSubdir, "Z:");
    PressNow(dialog, IDOK);
    shown = Text(dialog, kShownDirectory);
    field = Text(dialog, kFileName);
    PressNow(dialog, IDCANCEL);
  });
  EXPECT_EQ(0, SpoolDirDialog());
  EXPECT_EQ("z:", Lower(shown.substr(0, 2)));
  EXPECT_EQ("FOO.BAR", field);
  EXPECT_EQ(1u, answerer.seen().size());
}

TEST_F(SpoolDirChooserTest, ChoosingTheSameDirectoryChangesNothing) {
  DialogAnswerer answerer;
  answerer.Then([](const SeenDialog &d) { PressNow(d.hwnd, IDOK); });
  EXPECT_EQ(0, SpoolDirDialog());
  EXPECT_STREQ(olddir_, ws_spooldir);
  EXPECT_FALSE(tolvane_.Has("SpoolDir"));
  EXPECT_EQ(1u, answerer.seen().size());
}

TEST_F(SpoolDirChooserTest, NamesThatAreNoDirectoryAreRefusedAndTheChooserStays) {
  std::ofstream(SpoolPath("AFILE")) << "x";
  std::string shown, left;
  DialogAnswerer answerer;
  answerer.Then([&](const SeenDialog &d) {
    HWND dialog = d.hwnd;
    shown = Text(dialog, kShownDirectory);
    for (const char *name : {"nosuchdir", "AFILE"}) {
      SetDlgItemTextA(dialog, kNewSubdir, name);
      PressNow(dialog, IDOK);
    }
    left = Text(dialog, kNewSubdir);
    PressNow(dialog, IDCANCEL);
  });
  EXPECT_EQ(0, SpoolDirDialog());
  ASSERT_EQ(3u, answerer.seen().size());
  EXPECT_EQ("nosuchdir is not a valid directory.", answerer.seen()[1].text);
  EXPECT_EQ("AFILE is not a valid directory.", answerer.seen()[2].text);
  EXPECT_EQ(answerer.seen()[0].hwnd, answerer.seen()[1].owner);
  EXPECT_EQ("Ardenvale", answerer.seen()[1].caption);
  EXPECT_EQ("AFILE", left);
  EXPECT_STREQ(olddir_, ws_spooldir);
}

TEST_F(SpoolDirChooserTest, CreatingSubdirectories) {
  std::ofstream(SpoolPath("TAKEN")) << "x";
  std::string afterempty, aftercreate, listed, afterfail;
  DialogAnswerer answerer;
  answerer.Then([&](const SeenDialog &d) {
    HWND dialog = d.hwnd;
    PressNow(dialog, kCreate);
    afterempty = std::to_string(GetDlgCtrlID(GetFocus()));
    SetDlgItemTextA(dialog, kNewSubdir, "Fresh");
    PressNow(dialog, kCreate);
    aftercreate = Text(dialog, kNewSubdir);
    HWND list = GetDlgItem(dialog, kDirectoryList);
    char item[MAX_PATH];
    for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
      SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
      listed += std::string(item) + ";";
    }
    SetDlgItemTextA(dialog, kNewSubdir, "TAKEN");
    PressNow(dialog, kCreate);
    afterfail = Text(dialog, kNewSubdir);
    PressNow(dialog, IDCANCEL);
  });
  EXPECT_EQ(0, SpoolDirDialog());
  ASSERT_EQ(3u, answerer.seen().size());
  EXPECT_EQ("No directory name specified.", answerer.seen()[1].text);
  EXPECT_EQ(answerer.seen()[0].hwnd, answerer.seen()[1].owner);
  EXPECT_EQ("1167", afterempty);
  EXPECT_TRUE(Exists(SpoolPath("Fresh")));
  EXPECT_EQ("", aftercreate);
  EXPECT_NE(std::string::npos, Lower(listed).find("[fresh]")) << listed;
  EXPECT_EQ("Could not create the directory " + SpoolPath("TAKEN") + ".", answerer.seen()[2].text);
  EXPECT_EQ("TAKEN", afterfail);
  EXPECT_STREQ(olddir_, ws_spooldir);
}

TEST(StripTrailingSlash, OnlyAClosingBackslashThatIsNoDrivesRoot) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"C:\\", "C:\\"},         {"C:A\\", "C:A\\"}, {"C:\\A\\", "C:\\A"},
               {"C:\\SPOOL\\", "C:\\SPOOL"}, {"\\", ""},       {"", ""},
               {"C:\\SPOOL", "C:\\SPOOL"}};
  for (const Case &c : cases) {
    char text[32];
    strcpy(text, c.in);
    EXPECT_EQ(text, StripTrailingSlash(text));
    EXPECT_STREQ(c.out, text) << c.in;
  }
}

}  // namespace
