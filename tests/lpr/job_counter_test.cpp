// The job counter shared by every program that uses the library: programs that
// print at the same time, and one that keeps the library loaded while others
// print, never send the same job number, and the counter's rewrites keep all
// else that VORN.INI holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "lpr_test_util.h"
#include "request_window.h"
#include "tool_process.h"
#include "vorn.h"

namespace {

constexpr int kProgram = 6;  // second octet of this program's server addresses
constexpr char kFile[] = "C:\\vornjobcount.txt";

// The job numbers of the jobs a server received, from their data file commands.
std::vector<int> JobNumbers(FakeLpd &lpd, int jobs) {
  std::vector<int> numbers;
  for (int i = 0; i < jobs; ++i) {
    const std::string bytes = lpd.Received(i);
    const size_t at = bytes.find(" dfA");
    numbers.push_back(at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + 4));
  }
  return numbers;
}

std::vector<int> Range(int first, int count) {
  std::vector<int> numbers;
  for (int n = first; n < first + count; ++n) numbers.push_back(n);
  return numbers;
}

class JobCounterTest : public ::testing::Test {
protected:
  JobCounterTest() { quentaro_.Set("user", "alice"); }

  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
  ScopedIniSection vorn_{"VORN", "VORN.INI"};
  ScopedIniSection other_{"Elsewhere", "VORN.INI"};
  TestFile file_{kFile, "text\n"};
};

// Each program prints to a server of its own, so that nothing but the counter
// puts their jobs in any order.
TEST_F(JobCounterTest, ProgramsPrintingTogetherTakeDistinctNumbers) {
  constexpr int kPrograms = 5;
  constexpr int kJobsEach = 8;
  vorn_.Set("jobnumber", "100");
  vorn_.Set("Debug", "0");
  vorn_.Set("Colour", "blue");
  other_.Set("kept", "yes");
  std::string files;
  for (int j = 0; j < kJobsEach; ++j) files += std::string(" ") + kFile;

  std::vector<std::string> addresses;
  std::vector<std::unique_ptr<FakeLpd>> servers;
  for (int i = 0; i < kPrograms; ++i) {
    addresses.push_back(NextServerAddress(kProgram));
    servers.push_back(std::make_unique<FakeLpd>(addresses.back().c_str(),
                                                FakeLpd::Script::AcceptJob(), kJobsEach));
    ASSERT_TRUE(servers.back()->Listening());
  }
  std::vector<std::unique_ptr<ToolProcess>> programs;
  for (const std::string &address : addresses)
    programs.push_back(std::make_unique<ToolProcess>("vornlpr", "-S " + address + " -P lp" + files));

  std::vector<int> numbers;
  for (int i = 0; i < kPrograms; ++i) {
    const ToolRun run = programs[i]->Finish();
    EXPECT_EQ(run.exitcode, 0u) << run.err;
    for (int n : JobNumbers(*servers[i], kJobsEach)) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, Range(100, kPrograms * kJobsEach));
  EXPECT_EQ(vorn_.Get("jobnumber"), std::to_string(100 + kPrograms * kJobsEach));
  EXPECT_EQ(vorn_.Get("Debug"), "0");
  EXPECT_EQ(vorn_.Get("Colour"), "blue");
  EXPECT_EQ(other_.Get("kept"), "yes");
}

// This program loaded the library when it started, long before the counter was
// set; its jobs and another program's take their numbers in turn.
TEST_F(JobCounterTest, ProgramThatKeepsTheLibraryLoaded) {
  vorn_.Set("jobnumber", "300");
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob(), 3);
  ASSERT_TRUE(lpd.Listening());
  RequestWindow window;
  auto print = [&] {
    LPRINFO info = PrintRequest(window.hwnd(), address, kFile);
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
  };

  print();
  const ToolRun run = RunTool("vornlpr", "-S " + address + " -P lp " + kFile);
  EXPECT_EQ(run.exitcode, 0u) << run.err;
  print();
  EXPECT_EQ(JobNumbers(lpd, 3), (std::vector<int>{300, 301, 302}));
  EXPECT_EQ(vorn_.Get("jobnumber"), "303");
}

}  // namespace
