// The Windows installer under Wine, in a prefix made for this run: a silent
// install puts the programs, the guide, the shortcuts and the registry entries
// in place; the installed spooler and tolvanectl run; a silent uninstall takes
// all of it away again and leaves the user's spool directory alone.
// The tests of a suite run in order: install first, uninstall last.
#include <windows.h>
#include <shlobj.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ini_fixture.h"
#include "installer_config.h"
#include "program_process.h"

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ardenvale";
const char kProductKey[] = "Software\\Ardenvale";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kSpoolDir[] = "C:\\SPOOL\\";

std::string Folder(int csidl) {
  char path[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> Words(const char *text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Runs a command line to its end; its exit code, or -1 when it ran too long.
int RunToEnd(const std::string &command, DWORD ms = 60000) {
  ProgramProcess program(command);
  if (!program.started()) return -2;
  return program.ExitCode(ms);
}

// Waits until a path is gone: the uninstaller works on from a copy of itself
// after the started process has ended.
bool Vanishes(const std::string &path, DWORD ms = 30000) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(100)) {
    if (!Exists(path)) return true;
  }
  return false;
}

// Every file and directory below root, but for the temporary directories.
void Collect(const std::string &root, const std::string &skip, std::set<std::string> *out) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((root + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = root + "\\" + name;
    if (lstrcmpiA(name.c_str(), "temp") == 0 || lstrcmpiA(path.c_str(), skip.c_str()) == 0) continue;
    out->insert(path);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) Collect(path, skip, out);
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

std::set<std::string> DriveC() {
  std::set<std::string> files;
  Collect("C:", "C:\\SPOOL", &files);
  return files;
}

// A value of the registry's 64-bit or 32-bit view; "" when missing, "<none>"
// when the key itself is missing.
std::string RegText(HKEY root, const char *key, const char *value, REGSAM view = KEY_WOW64_64KEY) {
  HKEY k;
  if (RegOpenKeyExA(root, key, 0, KEY_READ | view, &k) != ERROR_SUCCESS) return "<none>";
  char text[1024] = "";
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  if (RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    text[0] = '\0';
  }
  RegCloseKey(k);
  return text;
}

std::string ProductVersion(const std::string &file) {
  DWORD ignored;
  std::vector<char> info(GetFileVersionInfoSizeA(file.c_str(), &ignored));
  if (info.empty() || !GetFileVersionInfoA(file.c_str(), 0, info.size(), info.data())) return "";
  // The first language and code page the file has texts for.
  WORD *language = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&language),
                      &len) || len < 2 * sizeof(WORD)) {
    return "";
  }
  char query[64];
  snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\ProductVersion", language[0], language[1]);
  char *text = nullptr;
  if (!VerQueryValueA(info.data(), query, reinterpret_cast<void **>(&text), &len)) return "";
  return text;
}

// The program a shortcut starts.
std::string ShortcutTarget(const std::string &link) {
  std::string target;
  IShellLinkA *shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void **>(&shell)))) {
    return target;
  }
  IPersistFile *file = nullptr;
  if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
    std::wstring wide(link.begin(), link.end());
    char path[MAX_PATH] = "";
    if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) &&
        SUCCEEDED(shell->GetPath(path, sizeof path, nullptr, 0))) {
      target = path;
    }
    file->Release();
  }
  shell->Release();
  return target;
}

class Installed : public testing::Test {
protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    CreateDirectoryA(kSpoolDir, nullptr);
    before_ = new std::set<std::string>(DriveC());
    setup_exit_ = RunToEnd(std::string("\"") + SETUP_PATH + "\" /S");
  }
  static void TearDownTestSuite() {
    delete before_;
    CoUninitialize();
  }
  void SetUp() override { ASSERT_EQ(setup_exit_, 0) << "the silent install failed"; }

  static std::string Dir() { return Folder(CSIDL_PROGRAM_FILES) + "\\Ardenvale"; }
  static std::string Menu() { return Folder(CSIDL_COMMON_PROGRAMS) + "\\Ardenvale"; }

  static std::set<std::string> *before_;
  static int setup_exit_;
};
std::set<std::string> *Installed::before_ = nullptr;
int Installed::setup_exit_ = -1;

TEST_F(Installed, FilesShortcutsAndEntriesAreInPlace) {
  std::vector<std::string> files = Words(INSTALLED_PROGRAMS);
  files.insert(files.end(), {"README.md", "user-guide.html", "Uninstall.exe"});
  for (const std::string &file : files) EXPECT_TRUE(Exists(Dir() + "\\" + file)) << file;

  EXPECT_EQ(lstrcmpiA(ShortcutTarget(Menu() + "\\Ardenvale.lnk").c_str(),
                      (Dir() + "\\TOLVANE.EXE").c_str()), 0);
  EXPECT_EQ(lstrcmpiA(ShortcutTarget(Menu() + "\\Ardenvale User Guide.lnk").c_str(),
                      (Dir() + "\\user-guide.html").c_str()), 0);
  EXPECT_TRUE(Exists(Menu() + "\\Uninstall Ardenvale.lnk"));

  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kProductKey, "InstallDir"), Dir());
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion"), RELEASE_VERSION);
  EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"),
            "\"" + Dir() + "\\Uninstall.exe\"");
  // Starting at logon is off unless asked for.
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kRunKey, "Ardenvale"), "");
}

TEST_F(Installed, EveryBinaryAndTheSetupCarryTheRelease) {
  for (const std::string &file : Words(INSTALLED_PROGRAMS)) {
    EXPECT_EQ(ProductVersion(Dir() + "\\" + file), RELEASE_VERSION) << file;
  }
  EXPECT_EQ(ProductVersion(SETUP_PATH), RELEASE_VERSION);
}

TEST_F(Installed, SpoolerStartsAndCloses) {
  ScopedIniSection settings("TOLVANE");
  ScopedIniSection windows("windows");
  settings.Set("SpoolDir", kSpoolDir);
  settings.Set("INI-File", "C:\\SPOOL\\TOLVANE.QS");
  windows.Set("spooler", "yes");
  FILE *setup = fopen("C:\\SPOOL\\TOLVANE.QS", "w");
  ASSERT_NE(setup, nullptr);
  fputs("lp printhost LASER.PRN l\n", setup);
  fclose(setup);

  ProgramProcess spooler("\"" + Dir() + "\\TOLVANE.EXE\"", Dir().c_str());
  ASSERT_TRUE(spooler.started());
  HWND main = spooler.Find("tolvane");
  HWND box = nullptr;
  ASSERT_NE(main, nullptr) << "no main window; a box says: " << spooler.BoxText(&box);
  // Files in use cannot be replaced: a silent install gives up while the spooler runs.
  EXPECT_EQ(RunToEnd(std::string("\"") + SETUP_PATH + "\" /S"), 2);
  PostMessageA(main, WM_CLOSE, 0, 0);
  spooler.Answer("Do you really want to close the spooler? If you do, files printed to network "
                 "printers will no longer be sent!", IDOK);
  EXPECT_EQ(spooler.ExitCode(), 0);
}

TEST_F(Installed, TolvanectlCheckRuns) {
  const std::string tool = Dir() + "\\tolvanectl.exe";
  ASSERT_TRUE(Exists(tool));
  // The fresh prefix has no spooler configuration: the check runs through and
  // reports problems (1), neither a usage error (64) nor a crash.
  EXPECT_EQ(RunToEnd("\"" + tool + "\" check", 30000), 1);
}

TEST_F(Installed, UninstallLeavesNothingBehind) {
  EXPECT_EQ(RunToEnd("\"" + Dir() + "\\Uninstall.exe\" /S"), 0);
  ASSERT_TRUE(Vanishes(Dir()));
  EXPECT_FALSE(Exists(Menu()));
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kProductKey, "InstallDir", view), "<none>");
    EXPECT_EQ(RegText(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", view), "<none>");
  }
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kRunKey, "Ardenvale"), "");
  std::set<std::string> after = DriveC();
  std::vector<std::string> added, removed;
  for (const std::string &f : after) if (!before_->count(f)) added.push_back(f);
  for (const std::string &f : *before_) if (!after.count(f)) removed.push_back(f);
  EXPECT_EQ(added, std::vector<std::string>{});
  EXPECT_EQ(removed, std::vector<std::string>{});
  EXPECT_TRUE(Exists(kSpoolDir)) << "the spool directory is the user's";
}

// The logon start, chosen on the command line, into a directory of one's choice,
// kept by an update and removed with the program.
TEST(Autostart, IsEnteredAndRemovedAgain) {
  const std::string dir = "C:\\Apps\\Ardenvale";
  ASSERT_EQ(RunToEnd(std::string("\"") + SETUP_PATH + "\" /S /AUTOSTART /D=" + dir), 0);
  EXPECT_TRUE(Exists(dir + "\\TOLVANE.EXE"));
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kRunKey, "Ardenvale"), "\"" + dir + "\\TOLVANE.EXE\"");
  // An update without the switch keeps the choice made before.
  ASSERT_EQ(RunToEnd(std::string("\"") + SETUP_PATH + "\" /S /D=" + dir), 0);
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kRunKey, "Ardenvale"), "\"" + dir + "\\TOLVANE.EXE\"");

  EXPECT_EQ(RunToEnd("\"" + dir + "\\Uninstall.exe\" /S"), 0);
  EXPECT_TRUE(Vanishes(dir));
  EXPECT_EQ(RegText(HKEY_CURRENT_USER, kRunKey, "Ardenvale"), "");
  RemoveDirectoryA("C:\\Apps");
}

}  // namespace

namespace {

bool PrinterExists(const char *name) {
  HANDLE printer;
  if (!OpenPrinterA(const_cast<char *>(name), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

std::string PortEntry(const char *port) {
  char value[100] = "";
  GetProfileStringA("ports", port, "<none>", value, sizeof value);
  return value;
}

// The printers and ports that tolvanectl made go with the program only when the
// uninstaller is told so; the queue setup file stays either way.
TEST(Uninstall, RemovesPrintersAndPortsOnlyWhenAsked) {
  const std::string dir = "C:\\Apps\\Ardenvale";
  const std::string setup = std::string("\"") + SETUP_PATH + "\" /S /D=" + dir;
  const std::string uninstall = "\"" + dir + "\\Uninstall.exe\" /S";
  const char printer[] = "Uninstall Test";
  const char port[] = "C:\\SPOOL\\UNINST.PRN";
  ScopedIniSection settings("TOLVANE");
  ScopedIniSection identity("Quentaro");
  ASSERT_EQ(RunToEnd(setup), 0);
  ASSERT_EQ(RunToEnd("\"" + dir + "\\tolvanectl.exe\" add UNINST.PRN lp 127.0.0.1 -p \"" +
                     printer + "\""), 0);
  ASSERT_TRUE(PrinterExists(printer));
  ASSERT_EQ(PortEntry(port), "");

  EXPECT_EQ(RunToEnd(uninstall), 0);
  ASSERT_TRUE(Vanishes(dir));
  EXPECT_TRUE(PrinterExists(printer)) << "removed without being asked";
  EXPECT_EQ(PortEntry(port), "");

  ASSERT_EQ(RunToEnd(setup), 0);
  EXPECT_EQ(RunToEnd(uninstall + " /REMOVEPRINTERS"), 0);
  ASSERT_TRUE(Vanishes(dir));
  EXPECT_FALSE(PrinterExists(printer));
  EXPECT_EQ(PortEntry(port), "<none>");
  EXPECT_TRUE(Exists("C:\\SPOOL\\TOLVANE.QS")) << "the queue setup file is the user's";
  RemoveDirectoryA("C:\\Apps");
}

}  // namespace
