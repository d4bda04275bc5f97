// The console tools vornlpr, vornlpq and vornlprm, run as child processes with
// their output caught: usage and exit codes, failures on stderr, and a job's way
// through the real LPD server when the run has one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "lpr_test_util.h"
#include "tool_process.h"

namespace {

constexpr int kProgram = 5;  // second octet of this program's server addresses
constexpr DWORD kExitUsage = 64;
constexpr char kFile[] = "C:\\vorntool.txt";

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class ToolsTest : public ::testing::Test {
protected:
  ToolsTest() {
    quentaro_.Clear();
    quentaro_.Set("user", "alice");
  }

  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
};

struct ToolCase {
  const char *tool;
  std::string arguments;
  DWORD exitcode;
  std::string out;  // a part of stdout ("" : stdout stays empty)
  std::string err;  // a part of stderr ("" : stderr stays empty)
};

void Check(const ToolCase &c) {
  SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
  const ToolRun run = RunTool(c.tool, c.arguments);
  EXPECT_EQ(run.exitcode, c.exitcode);
  if (c.out.empty())
    EXPECT_EQ(run.out, "");
  else
    EXPECT_TRUE(Contains(run.out, c.out)) << run.out;
  if (c.err.empty())
    EXPECT_EQ(run.err, "");
  else
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
}

TEST_F(ToolsTest, UsageAndWrongArguments) {
  const std::string toolong(32, 'h');
  const ToolCase cases[] = {
      {"vornlpr", "-h", 0, "usage: vornlpr [-S server]", ""},
      {"vornlpq", "-h", 0, "usage: vornlpq [-S server]", ""},
      {"vornlprm", "-h", 0, "usage: vornlprm [-S server]", ""},
      {"vornlpr", "--help", 0, "usage: vornlpr [-S server]", ""},
      {"vornlpq", "/?", 0, "usage: vornlpq [-S server]", ""},
      {"vornlprm", "-S host /?", 0, "usage: vornlprm [-S server]", ""},
      {"vornlpr", "--version", 0,
       "vornlpr (Ardenvale) with VORN.DLL 1.0.0.255 and QUENTARO.DLL 1.0.0.255\n", ""},
      {"vornlpq", "--version", 0, "vornlpq (Ardenvale) with VORN.DLL", ""},
      {"vornlprm", "--version", 0, "vornlprm (Ardenvale) with VORN.DLL", ""},
      // -h after an option that takes an argument is that argument.
      {"vornlpr", "-S host -P lp -J -h", kExitUsage, "", "vornlpr: no file to print\n"},
      {"vornlpq", "-x", kExitUsage, "", "vornlpq: unknown option -x\nusage: vornlpq"},
      {"vornlprm", "-S", kExitUsage, "", "vornlprm: option -S needs an argument\nusage: vornlprm"},
      {"vornlpr", "-S host -P lp", kExitUsage, "", "vornlpr: no file to print\nusage: vornlpr"},
      {"vornlpq", "-S host -P lp extra", kExitUsage, "", "vornlpq: unexpected argument extra\n"},
      {"vornlpr", "-S host -P lp -# many f.txt", kExitUsage, "",
       "vornlpr: copies must be a number from 0 to 65535: many\n"},
      {"vornlpr", "-S host -P lp -w 70000 f.txt", kExitUsage, "",
       "vornlpr: width must be a number from 0 to 65535: 70000\n"},
      {"vornlpr", "-S host -P lp -F xy f.txt", kExitUsage, "",
       "vornlpr: file type must be one letter: xy\n"},
      {"vornlpq", "-S " + toolong + " -P lp", kExitUsage, "",
       "vornlpq: server name too long (at most 31 characters): " + toolong + "\n"},
      {"vornlpq", "-P lp", kExitUsage, "", "vornlpq: no print server (-S) and no default printer\n"},
      {"vornlprm", "-S host 12", kExitUsage, "", "vornlprm: no queue (-P) and no default printer\n"},
      // RFC 1179 separates fields by blanks: "lp root" would make root the user.
      {"vornlprm", "-S host -P \"lp root\" 12", kExitUsage, "",
       "vornlprm: queue name must not hold blanks or control characters: lp root\n"},
      {"vornlpq", "-S host -P \"lp\tx\"", kExitUsage, "",
       "vornlpq: queue name must not hold blanks or control characters: lp\tx\n"},
      {"vornlpq", "-S host -P lp -t soon", kExitUsage, "",
       "vornlpq: timeout must be a number from 0 to 65535: soon\n"},
  };
  for (const ToolCase &c : cases) Check(c);
}

// Failed requests: the error text on stderr, the error number as the exit code.
TEST_F(ToolsTest, FailuresGiveTheErrorNumber) {
  TestFile file(kFile, "text\n");
  const std::string unresolved = "Host name could not be resolved (WinSock error #";
  const std::string nothinglistens = NextServerAddress(kProgram);
  const ToolCase cases[] = {
      {"vornlpq", "-S nosuchhost.invalid -P lp", 2, "", "vornlpq: " + unresolved},
      {"vornlprm", "-S nosuchhost.invalid -P lp 12", 2, "", "vornlprm: " + unresolved},
      {"vornlpr", "-S nosuchhost.invalid -P lp C:\\vorntool.txt", 2, "",
       "vornlpr: C:\\vorntool.txt: " + unresolved},
      {"vornlpr", "-S nosuchhost.invalid -P lp -F X C:\\vorntool.txt", 18, "",
       "vornlpr: C:\\vorntool.txt: Invalid file type specified.\n"},
      {"vornlpq", "-S " + nothinglistens + " -P lp", 25, "",
       "vornlpq: Requested service not supported by server.\n"},
  };
  for (const ToolCase &c : cases) Check(c);
}

TEST_F(ToolsTest, DefaultPrinterWhenNoServerIsGiven) {
  quentaro_.Set("lprserver", "nosuchhost.invalid");
  quentaro_.Set("lprqueue", "lp");
  Check({"vornlpq", "", 2, "", "vornlpq: Host name could not be resolved"});
}

// The default printer's names are refused as an option's would be, not cut.
TEST_F(ToolsTest, DefaultPrinterThatDoesNotFit) {
  const std::string longname(40, 'q');
  quentaro_.Set("lprserver", longname.c_str());
  quentaro_.Set("lprqueue", "lp");
  Check({"vornlpq", "", kExitUsage, "",
         "vornlpq: server name of the default printer too long (at most 31 characters): " +
             longname + "\n"});
  quentaro_.Set("lprserver", "printhost");
  quentaro_.Set("lprqueue", longname.c_str());
  Check({"vornlprm", "12", kExitUsage, "",
         "vornlprm: queue name of the default printer too long (at most 31 characters): " +
             longname + "\n"});
  quentaro_.Set("lprqueue", "lp root");
  Check({"vornlpq", "", kExitUsage, "",
         "vornlpq: queue name must not hold blanks or control characters: lp root\n"});
}

// The user name is a field of the removal command: one with a blank is refused.
TEST_F(ToolsTest, RemovalByAUserNameWithABlank) {
  quentaro_.Set("user", "guest root");
  Check({"vornlprm", "-S host -P lp 12", kExitUsage, "",
         "vornlprm: user name must not hold blanks: guest root\n"});
}

// What a server sends cannot act on the terminal: control characters other than
// tab and line feed show as ^X; a carriage return before a line feed goes.
TEST_F(ToolsTest, ServerTextsShownHarmlessly) {
  const std::string hostile = "a\x1b[31mred\x07\r\nX\tY\rZ\x7f\n";
  const std::string shown = "a^[[31mred^G\nX\tY^MZ^?\n";
  TestFile file(kFile, "text\n");
  const std::string listing = NextServerAddress(kProgram);
  FakeLpd lpq(listing.c_str(), FakeLpd::Script().ReadLine().Send(hostile));
  const std::string removal = NextServerAddress(kProgram);
  FakeLpd lprm(removal.c_str(), FakeLpd::Script().ReadLine().Send(hostile));
  const std::string refusal = NextServerAddress(kProgram);
  FakeLpd lpr(refusal.c_str(), FakeLpd::Script().ReadLine().Send("\1" + hostile));
  ASSERT_TRUE(lpq.Listening() && lprm.Listening() && lpr.Listening());
  Check({"vornlpq", "-S " + listing + " -P lp", 0, shown, ""});
  Check({"vornlprm", "-S " + removal + " -P lp 12", 0, shown, ""});
  Check({"vornlpr", "-S " + refusal + " -P lp " + kFile, 12, "",
         "vornlpr: message from the server:\n" + shown});
}

// vornlpq writes each line as it arrives (so its memory does not grow with the
// listing): the first line is out while the server still holds the rest back.
TEST_F(ToolsTest, ListingLinesAsTheyArrive) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("first\n").ReadToEnd());
  ASSERT_TRUE(lpd.Listening());
  ToolProcess tool("vornlpq", "-t 5 -S " + address + " -P lp");
  bool early = false;
  for (int i = 0; i < 100 && !early && tool.Running(); ++i) {
    early = tool.Out() == "first\n";
    Sleep(50);
  }
  EXPECT_TRUE(early) << tool.Out();
  const ToolRun run = tool.Finish();
  EXPECT_EQ(run.out, "first\n");
  EXPECT_EQ(run.exitcode, static_cast<DWORD>(LPRERR_CANCELLED));
}

// The server's own message follows the error text, without the refusing byte.
TEST_F(ToolsTest, ServerMessageOfARefusal) {
  TestFile file(kFile, "text\n");
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("\1queue lp is disabled\n"));
  ASSERT_TRUE(lpd.Listening());
  Check({"vornlpr", "-S " + address + " -P lp C:\\vorntool.txt", 12, "",
         "vornlpr: C:\\vorntool.txt: Could not open specified printer queue (WinSock error #1).\n"
         "vornlpr: message from the server:\nqueue lp is disabled\n"});
  EXPECT_EQ(lpd.Received(), "\2lp\n");
}

TEST_F(ToolsTest, ListingAndRemovalOnStdout) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("one\r\n\r\nthree"), 2);
  ASSERT_TRUE(lpd.Listening());
  for (const char *option : {"-l", ""}) {
    const ToolRun listing = RunTool("vornlpq", std::string(option) + " -S " + address + " -P lp");
    EXPECT_EQ(listing.exitcode, 0u);
    EXPECT_EQ(listing.out, "one\n\nthree\n");  // the CR of each line dropped
    EXPECT_EQ(listing.err, "");
  }
  EXPECT_EQ(lpd.Received(0), "\4lp\n");
  EXPECT_EQ(lpd.Received(1), "\3lp\n");

  const std::string removal = NextServerAddress(kProgram);
  FakeLpd rm(removal.c_str(), FakeLpd::Script().ReadLine().Send("dequeued 12\n"));
  ASSERT_TRUE(rm.Listening());
  const ToolRun run = RunTool("vornlprm", "-S " + removal + " -P lp 12 bob");
  EXPECT_EQ(run.exitcode, 0u);
  EXPECT_EQ(run.out, "dequeued 12\n");
  EXPECT_EQ(rm.Received(), "\5lp alice 12 bob\n");
}

// A server that takes the command and then says nothing more, for each tool.
struct StalledCase {
  const char *tool;
  std::string arguments;  // after -S and -P
  FakeLpd::Script script;
  std::string received;   // what the server has got once the tool waits
};

std::vector<StalledCase> StalledCases() {
  using Script = FakeLpd::Script;
  return {
      {"vornlpr", kFile, Script().ReadLine().Ack().ReadLine().Ack().ReadToEnd(), "\2lp\n\3"},
      {"vornlpq", "", Script().ReadLine().ReadToEnd(), "\3lp\n"},
      {"vornlprm", "12", Script().ReadLine().ReadToEnd(), "\5lp alice 12\n"},
  };
}

// Waits until the server has received `part` (at most 20 s).
bool WaitForReceived(FakeLpd &lpd, const std::string &part, const ToolProcess &tool) {
  for (int i = 0; i < 400 && tool.Running(); ++i) {
    if (Contains(lpd.Receiving(), part)) return true;
    Sleep(50);
  }
  return false;
}

// Ctrl-C reaches a console program on a thread of its own: the tool cancels its
// request from its own thread, the server sees the connection reset (a print
// job is dropped), and the tool exits with 130, never 0.
TEST_F(ToolsTest, CtrlCCancelsAndExitsWith130) {
  TestFile file(kFile, "text\n");
  FreeConsole();
  for (const StalledCase &c : StalledCases()) {
    SCOPED_TRACE(c.tool);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), c.script);
    ASSERT_TRUE(lpd.Listening());
    // The tool gets a console of its own; this program joins it to press Ctrl-C
    // there, and lets it pass by itself.
    ToolProcess tool(c.tool, "-S " + address + " -P lp " + c.arguments, CREATE_NEW_CONSOLE);
    ASSERT_TRUE(WaitForReceived(lpd, c.received, tool)) << tool.Err();
    ASSERT_TRUE(AttachConsole(tool.pid())) << GetLastError();
    SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
    const ToolRun run = tool.Finish();
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
    EXPECT_EQ(run.exitcode, 130u);
    EXPECT_TRUE(Contains(run.err, std::string(c.tool) + ": ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "interrupted\n")) << run.err;
    EXPECT_TRUE(lpd.ClientReset());
  }
}

// -t: a server that stalls is given up after that many seconds without
// progress, through the library's cancellation.
TEST_F(ToolsTest, TimeoutWithoutProgress) {
  TestFile file(kFile, "text\n");
  for (const StalledCase &c : StalledCases()) {
    SCOPED_TRACE(c.tool);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), c.script);
    ASSERT_TRUE(lpd.Listening());
    const ToolRun run = RunTool(c.tool, "-t 1 -S " + address + " -P lp " + c.arguments);
    EXPECT_EQ(run.exitcode, static_cast<DWORD>(LPRERR_CANCELLED));
    EXPECT_TRUE(Contains(run.err, "no progress for 1 seconds: gave up\n")) << run.err;
    EXPECT_TRUE(lpd.ClientReset());
  }
}

// Names outside the ANSI code page: the tools take their arguments in UTF-8, so
// a file named so opens, and the job name fields carry the text as UTF-8.
TEST_F(ToolsTest, NamesBeyondTheAnsiCodePage) {
  const std::wstring name = L"\u65e5\u672c\u8a9e";  // three CJK characters
  const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
  const std::wstring path = L"C:\\" + name + L".txt";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written;
  WriteFile(h, "text\n", 5, &written, nullptr);
  CloseHandle(h);
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  const ToolRun run =
      ToolProcess("vornlpr", L"-S " + Widen(address) + L" -P lp -J " + name + L" " + path).Finish();
  EXPECT_EQ(run.exitcode, 0u) << run.err;
  const std::string received = lpd.Received();
  EXPECT_TRUE(Contains(received, "\nJ" + utf8 + "\n")) << received;
  EXPECT_TRUE(Contains(received, "\nNC:/" + utf8 + ".txt\n")) << received;
  EXPECT_TRUE(Contains(received, "\ntext\n")) << received;
  DeleteFileW(path.c_str());
}

// ---- against the real LPD server ----

class ToolsRealServerTest : public ToolsTest {
protected:
  void SetUp() override {
    RealServer server;
    if (!FindRealServer(&server)) GTEST_SKIP() << "this run has no print server";
    host_ = server.host;
    server_ = "-S " + server.host + " -P lp";
    spooldir_ = server.spooldir;
  }
  void TearDown() override {
    if (job_ > 0) RunTool("vornlprm", server_ + " " + std::to_string(job_));
  }

  // The content of the job's data file in the spool ("" when there is none).
  std::string SpooledData(int job) {
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "dfA%03d*", job);
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((spooldir_ + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return "";
    FindClose(search);
    std::ifstream in(spooldir_ + found.cFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string host_;
  std::string server_;
  std::string spooldir_;
  int job_ = 0;
};

// Programs printing to one server at once connect from the same few reserved
// ports one after another; a pair of ports still in use with the server
// ("address not available") only moves a connection to the next port.
TEST_F(ToolsRealServerTest, ProgramsPrintingTogether) {
  constexpr int kPrograms = 8;
  constexpr int kJobsEach = 20;
  TestFile file(kFile, "text\n");
  std::string arguments = "-S " + host_ + " -P raw";
  for (int i = 0; i < kJobsEach; ++i) arguments += std::string(" ") + kFile;
  std::vector<std::unique_ptr<ToolProcess>> programs;
  for (int i = 0; i < kPrograms; ++i)
    programs.push_back(std::make_unique<ToolProcess>("vornlpr", arguments));
  for (auto &program : programs) {
    const ToolRun run = program->Finish();
    EXPECT_EQ(run.exitcode, 0u) << run.err;
  }
}

// On the queue "strict" only a job's owner (or root) may remove it. A queue
// name with a blank would have made "root" the user of the removal: it is
// refused, and another user's removal is turned down by the server.
TEST_F(ToolsRealServerTest, OwnerOnlyRemovalHolds) {
  const std::string strict = "-S " + host_ + " -P strict";
  TestFile file(kFile, "text\n");
  quentaro_.Set("user", "bob");
  const int job = StoredJobCounter();
  ASSERT_EQ(RunTool("vornlpr", strict + " " + kFile).exitcode, 0u);

  quentaro_.Set("user", "alice");
  const ToolRun shifted =
      RunTool("vornlprm", "-S " + host_ + " -P \"strict root\" " + std::to_string(job));
  EXPECT_EQ(shifted.exitcode, kExitUsage) << shifted.out;
  const ToolRun other = RunTool("vornlprm", strict + " " + std::to_string(job));
  EXPECT_EQ(other.exitcode, 0u);
  EXPECT_TRUE(Contains(other.out, "no permissions")) << other.out;
  EXPECT_TRUE(ListsJob(RunTool("vornlpq", strict + " -l").out, job));

  quentaro_.Set("user", "bob");
  const ToolRun owner = RunTool("vornlprm", strict + " " + std::to_string(job));
  EXPECT_TRUE(Contains(owner.out, "dequeued")) << owner.out;
  EXPECT_FALSE(ListsJob(RunTool("vornlpq", strict + " -l").out, job));
}

TEST_F(ToolsRealServerTest, PrintListRemove) {
  const std::string content = BinaryContent(300000);
  TestFile file(kFile, content);
  const int job = StoredJobCounter();

  const ToolRun print = RunTool("vornlpr", server_ + " -l C:\\vorntool.txt");
  ASSERT_EQ(print.exitcode, 0u) << print.err;
  job_ = job;
  EXPECT_EQ(print.out, "");
  // Progress on stderr: more than one step, ending at 100.
  EXPECT_TRUE(Contains(print.err, "\rC:\\vorntool.txt: 100%\n")) << print.err;
  EXPECT_GT(std::count(print.err.begin(), print.err.end(), '%'), 1) << print.err;
  EXPECT_TRUE(SpooledData(job) == content) << "the spooled data differs";

  const ToolRun listing = RunTool("vornlpq", server_ + " -l");
  EXPECT_EQ(listing.exitcode, 0u) << listing.err;
  EXPECT_TRUE(ListsJob(listing.out, job)) << listing.out;
  EXPECT_TRUE(Contains(listing.out, "alice")) << listing.out;

  const ToolRun removal = RunTool("vornlprm", server_ + " " + std::to_string(job));
  EXPECT_EQ(removal.exitcode, 0u) << removal.err;
  EXPECT_EQ(removal.out.compare(0, 8, "Printer "), 0) << removal.out;
  EXPECT_TRUE(Contains(removal.out, "dequeued")) << removal.out;
  EXPECT_EQ(SpooledData(job), "");
  const ToolRun after = RunTool("vornlpq", server_ + " -l");
  EXPECT_FALSE(ListsJob(after.out, job)) << after.out;
}

}  // namespace
