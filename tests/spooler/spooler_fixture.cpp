#include "spooler_fixture.h"

#include "directory_tree.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int testnumber = 0;

void EmptyQueueTable() {
  queuenum = 0;
  if (TransferRunning()) EndTransfer();
  queuelistchanged = 0;
  defaultprinter = -1;
  selectedqueue = -1;
  topqueue = 0;
  totalfilestospool = 0;
}

// The spool directory SetUp made for the running test (a test may point
// ws_spooldir elsewhere), and the working directory then (a chooser moves it).
std::string testdir;
char workdir[MAX_PATH];

// What a test leaves behind: the ports of its spool directory in [ports], and
// the directory with its files.
void RemoveTestDirectory() {
  if (testdir.empty()) return;
  std::vector<char> keys(64 * 1024);
  GetProfileStringA("ports", nullptr, "", keys.data(), static_cast<DWORD>(keys.size()));
  for (const char *key = keys.data(); *key != '\0'; key += strlen(key) + 1)
    if (_strnicmp(key, testdir.c_str(), testdir.size()) == 0)
      WriteProfileStringA("ports", key, nullptr);
  SetCurrentDirectoryA(workdir);
  RemoveDirectoryTree(testdir);
  testdir.clear();
}

}  // namespace

void SpoolerTest::SetUp() {
  if (hwnd == nullptr) {
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr)));
  }
  CreateDirectoryA("C:\\ARDTEST", nullptr);
  // Process ids come round again: a directory left by an earlier run is skipped.
  BOOL created;
  do {
    snprintf(ws_spooldir, sizeof ws_spooldir, "C:\\ARDTEST\\%lu-%d\\", GetCurrentProcessId(),
             ++testnumber);
    created = CreateDirectoryA(ws_spooldir, nullptr);
  } while (!created && GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(created);
  testdir = ws_spooldir;
  GetCurrentDirectoryA(sizeof workdir, workdir);
  EmptyQueueTable();
}

void SpoolerTest::TearDown() {
  EmptyQueueTable();
  Pump();
  RemoveTestDirectory();
}

std::string SpoolerTest::SpoolPath(const char *name) { return std::string(ws_spooldir) + name; }

void SpoolerTest::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

qlist SpoolerTest::Queue(const char *qname, const char *host, const char *spoolfile, char type,
                         SHORT bannerpage) {
  qlist q{};
  strcut(q.qname, sizeof q.qname, qname, strlen(qname));
  strcut(q.host, sizeof q.host, host, strlen(host));
  strcut(q.spoolfile, sizeof q.spoolfile, spoolfile, strlen(spoolfile));
  q.type = type;
  q.bannerpage = bannerpage;
  return q;
}

ScopedProfileKey::ScopedProfileKey(const char *section, const char *key)
    : section_(section), key_(key) {
  char value[512];
  DWORD n = GetProfileStringA(section, key, "\x01", value, sizeof value);
  had_ = n != 1 || value[0] != '\x01';
  value_ = value;
}

ScopedProfileKey::~ScopedProfileKey() {
  WriteProfileStringA(section_.c_str(), key_.c_str(), had_ ? value_.c_str() : nullptr);
}

void ScopedProfileKey::Set(const char *value) {
  WriteProfileStringA(section_.c_str(), key_.c_str(), value);
}
