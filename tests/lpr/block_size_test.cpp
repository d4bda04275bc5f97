// The data file goes out in blocks of VORN.INI [VORN] BlockSize bytes, read when
// the library loads: so this program loads VORN.DLL itself after setting the key.
// The block size changes neither the bytes on the wire nor the progress messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "loaded_vorn.h"
#include "lpr_test_util.h"
#include "request_window.h"
#include "vorn.h"

namespace {

constexpr int kProgram = 8;  // second octet of this program's server addresses
constexpr char kDirectory[] = "C:\\VORNBLOCK";
constexpr char kFile[] = "C:\\VORNBLOCK\\JOB.PRN";

// The data file as the server received it: the bytes its command announced and
// the end byte.
std::string ReceivedDataFile(const std::string &job) {
  const size_t command = job.find('\n') + 1;  // after the receive-job command
  const size_t data = job.find('\n', command) + 1;
  if (command == 0 || data == 0 || job[command] != '\3') return {};
  const size_t size = std::strtoull(job.c_str() + command + 1, nullptr, 10);
  return job.substr(data, size + 1);
}

// Every percentage from 1 to 100 once: a file of at least 400 KiB that is not a
// multiple of 4096 bytes reports each percent at a 4096-byte mark, then 100.
std::vector<LPARAM> OneToHundred() {
  std::vector<LPARAM> values;
  for (LPARAM p = 1; p <= 100; ++p) values.push_back(p);
  return values;
}

class BlockSize : public testing::Test {
protected:
  BlockSize() {
    CreateDirectoryA(kDirectory, nullptr);
    quentaro_.Set("user", "alice");
  }
  ~BlockSize() override { RemoveDirectoryA(kDirectory); }

  // Loads the library with BlockSize set to `value` (null: no key).
  std::unique_ptr<LoadedVorn> Load(const char *value) {
    vorn_.Clear();
    vorn_.Set("BlockSize", value);
    auto vorn = std::make_unique<LoadedVorn>();
    EXPECT_TRUE(vorn->loaded());
    return vorn;
  }

  // Sends kFile to a scripted server; the job's bytes as the server got them.
  std::string SendJob(const LoadedVorn &vorn, RequestWindow *window, DWORD expected = 0) {
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    EXPECT_TRUE(lpd.Listening());
    LPRINFO info = PrintRequest(window->hwnd(), address, kFile);
    EXPECT_EQ(vorn.Function("LPRSENDFILE")(&info), expected);
    return lpd.Received();
  }

  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
  ScopedIniSection vorn_{"VORN", "VORN.INI"};
};

// A file that is not a multiple of any block size arrives whole and unchanged,
// with the same progress messages, whatever the block size.
TEST_F(BlockSize, SameBytesAndProgressForEveryBlockSize) {
  const std::string content = BinaryContent(7 * 65536 + 777);
  TestFile file(kFile, content);
  for (const char *value : {"1024", static_cast<const char *>(nullptr), "100000", "1048576"}) {
    SCOPED_TRACE(value ? value : "no key");
    auto vorn = Load(value);
    RequestWindow window;
    EXPECT_EQ(FirstDifference(ReceivedDataFile(SendJob(*vorn, &window)),
                              content + std::string(1, '\0')),
              std::string::npos);
    EXPECT_EQ(window.Progress(), OneToHundred());
  }
}

// Progress is figured at 4096-byte marks, not per block: a 1 MiB block still
// gives each percent once; a file that never reaches a mark reports 100 alone.
TEST_F(BlockSize, ProgressWithBigBlocks) {
  auto vorn = Load("1048576");
  const struct {
    size_t size;
    std::vector<LPARAM> progress;
  } cases[] = {
      {0, {100}},
      {4000, {100}},
      {10000, {40, 81, 100}},
      {3 * 1048576 + 100, OneToHundred()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    TestFile file(kFile, BinaryContent(c.size));
    RequestWindow window;
    EXPECT_EQ(ReceivedDataFile(SendJob(*vorn, &window)).size(), c.size + 1);
    EXPECT_EQ(window.Progress(), c.progress);
  }
}

// How much of the file one read takes shows where a change made at the first
// progress message starts on the wire: that message comes at the first 4096-byte
// mark worth 1 percent (24576 bytes of this file), after the block holding it,
// so the change starts at the first multiple of the block size from there on.
// Values outside 1024..1048576 are clamped; a missing key means 65536.
TEST_F(BlockSize, ReadWhenTheLibraryLoadsAndClamped) {
  const std::string content = BinaryContent(2 * 1048576 + 5);
  std::string changed = content;
  for (char &byte : changed) byte = static_cast<char>(~byte);
  const struct {
    const char *value;  // null: no key
    size_t firstread;
  } cases[] = {
      {nullptr, 65536}, {"65536", 65536}, {"3000", 27000}, {"1024", 24576},
      {"1000", 24576},  {"0", 24576},     {"-5", 24576},   {"junk", 24576},
      {"1048576", 1048576}, {"1048577", 1048576}, {"99999999", 1048576},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "no key");
    TestFile file(kFile, content);
    auto vorn = Load(c.value);
    RequestWindow window;
    window.OnNotify(LPRNOTIFY_PROGRESS, [&] {
      HANDLE h = CreateFileA(kFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      DWORD written = 0;
      WriteFile(h, changed.data(), static_cast<DWORD>(changed.size()), &written, nullptr);
      CloseHandle(h);
    });
    const std::string data = ReceivedDataFile(SendJob(*vorn, &window));
    ASSERT_EQ(data.size(), content.size() + 1);
    EXPECT_EQ(FirstDifference(data, content + std::string(1, '\0')), c.firstread);
    EXPECT_EQ(FirstDifference(data.substr(c.firstread),
                              changed.substr(c.firstread) + std::string(1, '\0')),
              std::string::npos);
  }
}

// While a file streams, the caller's other windows get their messages (a timer
// of another window fires twice before the file is through), also when the
// server takes the blocks as fast as they come, so that no send waits: here
// the real server. Each file takes far longer to send than two timer periods
// (at least 10 ms each), even at Wine's best rate for its block size. Every
// percentage is reported once.
TEST_F(BlockSize, OtherWindowsRunWhileDataFlows) {
  RealServer server;
  if (!FindRealServer(&server)) GTEST_SKIP() << "no real LPD server in this run";
  const struct {
    const char *value;  // null: no key
    size_t size;
  } cases[] = {{"1024", (16 << 20) + 777}, {nullptr, (128 << 20) + 777}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "no key");
    TestFile file(kFile, BinaryContent(c.size));
    auto vorn = Load(c.value);
    RequestWindow window;
    RequestWindow other;
    std::vector<LPARAM> progressatticks;
    std::function<void()> tick = [&] {
      progressatticks.push_back(window.Progress().back());
      if (progressatticks.size() < 2) other.OnTimer(1, tick);
    };
    window.OnNotify(LPRNOTIFY_PROGRESS, [&] { other.OnTimer(1, tick); });
    LPRINFO info = PrintRequest(window.hwnd(), server.host, kFile);
    lstrcpynA(info.queuename, "raw", sizeof info.queuename);
    EXPECT_EQ(vorn->Function("LPRSENDFILE")(&info), 0u);
    ASSERT_EQ(progressatticks.size(), 2u);
    EXPECT_LT(progressatticks.back(), 100);
    EXPECT_EQ(window.Progress(), OneToHundred());
  }
}

}  // namespace
