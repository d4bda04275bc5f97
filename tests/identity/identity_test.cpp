// QUENTARO.DLL: user data file searches, the WIN.INI and PC/TCP sources, texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "ini_fixture.h"
#include "quentaro.h"

namespace {

std::string TempPath(const char *name) {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  return std::string(dir) + name;
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// Points USERDATA at a file of the test's own and puts the variable back afterwards.
class UserDataFile : public ::testing::Test {
protected:
  void SetUp() override {
    had_ = GetEnvironmentVariableA("USERDATA", saved_, sizeof saved_) > 0;
    path_ = TempPath("quentaro-userdata.txt");
    SetEnvironmentVariableA("USERDATA", path_.c_str());
  }
  void TearDown() override {
    DeleteFileA(path_.c_str());
    SetEnvironmentVariableA("USERDATA", had_ ? saved_ : nullptr);
  }
  void Write(const std::string &bytes) { WriteFileBytes(path_, bytes); }

  std::string path_;
  char saved_[MAX_PATH] = "";
  bool had_ = false;
};

enum Lookup { kUserName, kRealName };

struct SearchCase {
  const char *what;
  const char *file;
  Lookup lookup;
  const char *search;
  WORD result;
  const char *answer;
};

WORD Search(Lookup lookup, const char *search, char *buffer, SHORT size) {
  return lookup == kUserName ? QTAROGETUSERNAME(search, buffer, size)
                             : QTAROGETREALNAME(search, buffer, size);
}

const std::string kLongFirstPiece = "pad:" + std::string(195, 'x');  // 199 characters

const SearchCase kSearches[] = {
    {"login name equals exactly", "joe:Joe Smith:x\n", kRealName, "joe", 0, "Joe Smith"},
    {"login name keeps case", "Joe:Joe Smith\n", kRealName, "joe", 4, ""},
    {"real name part, letters folded", "joe:Joe Smith:x\n", kUserName, "SMITH", 0, "joe"},
    {"two matches, adjacent", "ann:Ann Smith\njoe:Joe Smith\n", kUserName, "smith", 3, ""},
    {"two matches, first and last", "a:Al Smith\nb:Bo Brown\nc:Cy Smith\n", kUserName, "smith", 3,
     ""},
    {"match on last line without line feed", "x:Xavier\njoe:Joe Smith", kRealName, "joe", 0,
     "Joe Smith"},
    {"carriage return is not part of the line", "x:Xavier\r\njoe:Joe Smith\r\n", kRealName, "joe",
     0, "Joe Smith"},
    {"empty search text never occurs", "joe:Joe Smith\n", kUserName, "", 4, ""},
    {"one-pass scan finds ab in xaby", "u2:xaby\n", kUserName, "ab", 0, "u2"},
    {"one-pass scan misses ab in aab", "u1:aab\n", kUserName, "ab", 4, ""},
    {"no match", "joe:Joe Smith\n", kRealName, "ann", 4, ""},
    {"fewer fields than asked for", "joe\n", kUserName, "joe", 4, ""},
    {"only the first field wanted is kept", "joe:Joe Smith:x\nann:Ann\n", kRealName, "ann", 0,
     "Ann"},
};

}  // namespace

TEST_F(UserDataFile, SearchesFindTheOneMatchingEntry) {
  for (const SearchCase &c : kSearches) {
    Write(c.file);
    char buffer[32];
    memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(c.result, Search(c.lookup, c.search, buffer, sizeof buffer)) << c.what;
    EXPECT_STREQ(c.answer, buffer) << c.what;
  }
}

TEST_F(UserDataFile, RestOfALongLineIsALineOfItsOwn) {
  Write(kLongFirstPiece + "zed:Zed Real\n");
  char buffer[32];
  EXPECT_EQ(0, QTAROGETREALNAME("zed", buffer, sizeof buffer));
  EXPECT_STREQ("Zed Real", buffer);
}

TEST_F(UserDataFile, AnswerIsCutToTheBuffer) {
  std::string real(40, 'R');
  Write("joe:" + real + "\n");
  char buffer[32];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(0, QTAROGETREALNAME("joe", buffer, 16));
  EXPECT_EQ(real.substr(0, 15), buffer);
  EXPECT_EQ('#', buffer[16]);
}

TEST_F(UserDataFile, EditsTakeEffectAtTheNextCall) {
  Write("joe:Joe Smith\n");
  char buffer[32];
  EXPECT_EQ(0, QTAROGETREALNAME("joe", buffer, sizeof buffer));
  Write("joe:Joseph Smith\n");
  EXPECT_EQ(0, QTAROGETREALNAME("joe", buffer, sizeof buffer));
  EXPECT_STREQ("Joseph Smith", buffer);
}

TEST_F(UserDataFile, WhereTheFileIs) {
  // The default file exists, so only the variable decides what is read.
  CreateDirectoryA("C:\\ETC", nullptr);
  WriteFileBytes("C:\\ETC\\USERDATA", "dflt:Default User\n");
  char buffer[32];

  SetEnvironmentVariableA("USERDATA", (path_ + ".missing").c_str());
  EXPECT_EQ(4, QTAROGETREALNAME("dflt", buffer, sizeof buffer)) << "missing file";

  SetEnvironmentVariableA("USERDATA", "");
  EXPECT_EQ(4, QTAROGETREALNAME("dflt", buffer, sizeof buffer)) << "empty value is the path";

  SetEnvironmentVariableA("USERDATA", nullptr);
  EXPECT_EQ(0, QTAROGETREALNAME("dflt", buffer, sizeof buffer)) << "default path";
  EXPECT_STREQ("Default User", buffer);
  DeleteFileA("C:\\ETC\\USERDATA");
  RemoveDirectoryA("C:\\ETC");  // only when the test made it: a directory with files stays
}

// ---- WIN.INI [Quentaro] (PCTCP not set) ----

WORD WINAPI RealNameFromIni(LPSTR buffer, SHORT size) {
  return QTAROGETREALNAME(nullptr, buffer, size);
}

TEST(WinIniSource, LoginNameForTheLprLibrary) {
  ScopedIniSection quentaro("Quentaro");
  quentaro.Clear();
  char buffer[32];
  EXPECT_EQ(1, QTAROGETUSERNAME(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
  quentaro.Set("user", "");
  EXPECT_EQ(1, QTAROGETUSERNAME(nullptr, buffer, sizeof buffer)) << "empty is unknown";
  quentaro.Set("user", "joe");
  EXPECT_EQ(0, QTAROGETUSERNAME(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("joe", buffer);
  quentaro.Set("user", "averylongloginname");
  EXPECT_EQ(0, QTAROGETUSERNAME(nullptr, buffer, 5));
  EXPECT_STREQ("aver", buffer);
}

TEST(WinIniSource, EachValueHasItsKeyAndItsError) {
  using Getter = WORD(WINAPI *)(LPSTR, SHORT);
  struct Case {
    const char *key;
    Getter get;
    WORD unknown;
  };
  const Case cases[] = {
      {"full-name", RealNameFromIni, 2},
      {"host-name", QTAROGETHOSTNAME, 5},
      {"domain", QTAROGETDOMAIN, 6},
  };
  ScopedIniSection quentaro("Quentaro");
  for (const Case &c : cases) {
    quentaro.Clear();
    char buffer[32];
    EXPECT_EQ(c.unknown, c.get(buffer, sizeof buffer)) << c.key;
    EXPECT_STREQ("", buffer) << c.key;
    quentaro.Set(c.key, "value-of-key");
    EXPECT_EQ(0, c.get(buffer, sizeof buffer)) << c.key;
    EXPECT_STREQ("value-of-key", buffer) << c.key;
  }
}

TEST(WinIniSource, DefaultPrinterNeedsQueueAndHost) {
  ScopedIniSection quentaro("Quentaro");
  quentaro.Clear();
  quentaro.Set("lprqueue", "lp");
  char queue[32], host[32];
  EXPECT_EQ(8, QTAROGETDEFAULTPRINTER(queue, sizeof queue, host, sizeof host));
  EXPECT_STREQ("lp", queue);
  EXPECT_STREQ("", host);
  quentaro.Set("lprserver", "lpdhost");
  EXPECT_EQ(0, QTAROGETDEFAULTPRINTER(queue, sizeof queue, host, sizeof host));
  EXPECT_STREQ("lpdhost", host);
}

TEST(WinIniSource, SetDefaultPrinterWritesBothValues) {
  ScopedIniSection quentaro("Quentaro");
  quentaro.Clear();
  EXPECT_EQ(8, QTAROSETDEFAULTPRINTER("", "lpdhost"));
  EXPECT_TRUE(quentaro.Has("lprqueue"));
  EXPECT_EQ("", quentaro.Get("lprqueue"));
  EXPECT_EQ("lpdhost", quentaro.Get("lprserver"));
  EXPECT_EQ(0, QTAROSETDEFAULTPRINTER("raw", "printhost"));
  EXPECT_EQ("raw", quentaro.Get("lprqueue"));
  EXPECT_EQ("printhost", quentaro.Get("lprserver"));
}

// ---- texts, version, exports ----

TEST(ErrorTexts, EveryNumberHasItsText) {
  const char *texts[] = {"No error.",         "Username unknown.",    "Real name unknown.",
                         "Multiple entries found.", "Item not found.", "Hostname unknown.",
                         "Domain name unknown.",    "Buffer is too small.",
                         "No default printer defined."};
  for (WORD n = 0; n <= 8; ++n) {
    char buffer[64];
    EXPECT_EQ(buffer, QTAROGETERRORMSG(n, buffer, sizeof buffer)) << n;
    EXPECT_STREQ(texts[n], buffer) << n;
  }
  char buffer[64] = "untouched";
  EXPECT_EQ(nullptr, QTAROGETERRORMSG(9, buffer, sizeof buffer));
  EXPECT_EQ(nullptr, QTAROGETERRORMSG(0, buffer, 1)) << "no character fits";
  EXPECT_EQ(buffer, QTAROGETERRORMSG(7, buffer, 7));
  EXPECT_STREQ("Buffer", buffer);
}

TEST(Library, VersionBytesAndResource) {
  const BYTE *v = QTAROVERSION();
  EXPECT_EQ(1, v[0]);
  EXPECT_EQ(0, v[1]);
  EXPECT_EQ(0, v[2]);
  EXPECT_EQ(255, v[3]);
  // By ordinal: ws2_32 has an export of the same name.
  auto wep = reinterpret_cast<SHORT(WINAPI *)(SHORT)>(reinterpret_cast<void *>(
      GetProcAddress(GetModuleHandleA("QUENTARO.DLL"), MAKEINTRESOURCEA(7))));
  ASSERT_NE(nullptr, wep);
  EXPECT_EQ(1, wep(0));

  DWORD ignored;
  DWORD size = GetFileVersionInfoSizeA("QUENTARO.DLL", &ignored);
  ASSERT_GT(size, 0u);
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA("QUENTARO.DLL", 0, size, &info[0]));
  VS_FIXEDFILEINFO *fixed;
  UINT len;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &len));
  EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionMS);
  EXPECT_EQ(MAKELONG(255, 0), fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
  char *text;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\FileVersion",
                             reinterpret_cast<void **>(&text), &len));
  EXPECT_STREQ("1.00", text);
}

TEST(Library, ExportsByOrdinalAndByName) {
  HMODULE dll = GetModuleHandleA("QUENTARO.DLL");
  ASSERT_NE(nullptr, dll);
  const struct {
    int ordinal;
    const char *name;
  } exports[] = {{1, "QTAROGETUSERNAME"},       {2, "QTAROGETREALNAME"},
                 {3, "QTAROGETHOSTNAME"},       {4, "QTAROGETDOMAIN"},
                 {5, "QTAROGETDEFAULTPRINTER"}, {6, "QTAROSETDEFAULTPRINTER"},
                 {7, "WEP"},                    {98, "QTAROVERSION"},
                 {99, "QTAROGETERRORMSG"}};
  for (const auto &e : exports) {
    FARPROC byordinal = GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal));
    ASSERT_NE(nullptr, byordinal) << e.name;
    EXPECT_EQ(byordinal, GetProcAddress(dll, e.name)) << e.name;
  }
}

// ---- the PC/TCP file (each suite runs in a process with its own PCTCP) ----

TEST(PctcpFile, ValuesComeFromThePctcpFileOnly) {
  char path[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableA("PCTCP", path, sizeof path), 0u);
  CreateDirectoryA("C:\\NET", nullptr);
  DeleteFileA(path);
  WritePrivateProfileStringA("pctcp general", "user", "pcuser", path);
  WritePrivateProfileStringA("pctcp general", "domain", "example.test", path);
  WritePrivateProfileStringA("pctcp lpr", "printer", "lp", path);
  WritePrivateProfileStringA("pctcp lpr", "server", "printhost", path);
  ScopedIniSection quentaro("Quentaro");
  quentaro.Set("user", "winuser");
  quentaro.Set("host-name", "winhost");

  char buffer[32], host[32];
  EXPECT_EQ(0, QTAROGETUSERNAME(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("pcuser", buffer);
  EXPECT_EQ(0, QTAROGETDOMAIN(buffer, sizeof buffer));
  EXPECT_STREQ("example.test", buffer);
  EXPECT_EQ(5, QTAROGETHOSTNAME(buffer, sizeof buffer)) << "no fall-back to WIN.INI";
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(0, QTAROGETDEFAULTPRINTER(buffer, sizeof buffer, host, sizeof host));
  EXPECT_STREQ("lp", buffer);
  EXPECT_STREQ("printhost", host);

  EXPECT_EQ(0, QTAROSETDEFAULTPRINTER("raw", "otherhost"));
  GetPrivateProfileStringA("pctcp lpr", "printer", "", buffer, sizeof buffer, path);
  EXPECT_STREQ("raw", buffer);
  GetPrivateProfileStringA("pctcp lpr", "server", "", buffer, sizeof buffer, path);
  EXPECT_STREQ("otherhost", buffer);
  EXPECT_FALSE(quentaro.Has("lprqueue"));
  DeleteFileA(path);
  RemoveDirectoryA("C:\\NET");
}

TEST(PctcpEmpty, AnEmptyValueMeansWinIni) {
  char path[8];
  SetLastError(ERROR_SUCCESS);
  ASSERT_EQ(0u, GetEnvironmentVariableA("PCTCP", path, sizeof path));
  ASSERT_NE(ERROR_ENVVAR_NOT_FOUND, GetLastError()) << "PCTCP must exist, empty";
  ScopedIniSection quentaro("Quentaro");
  quentaro.Set("host-name", "winhost");
  char buffer[32];
  EXPECT_EQ(0, QTAROGETHOSTNAME(buffer, sizeof buffer));
  EXPECT_STREQ("winhost", buffer);
}

TEST(PctcpTooLong, TheFileIsNotUsedAndNothingFallsBack) {
  char path[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableA("PCTCP", path, sizeof path), 79u);
  // Even a file at the path cut to 79 characters is not read.
  std::string cut(path, 79);
  CreateDirectoryA(cut.substr(0, cut.find_last_of("/\\")).c_str(), nullptr);
  WritePrivateProfileStringA("pctcp general", "user", "wronguser", cut.c_str());
  ScopedIniSection quentaro("Quentaro");
  quentaro.Set("user", "winuser");

  char buffer[32];
  EXPECT_EQ(1, QTAROGETUSERNAME(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
  DeleteFileA(cut.c_str());
}
