// Print jobs through LPRSENDFILE against a scripted server: the exact exchange,
// the control file, progress, the job counter, and every way a job can fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "lpr_test_util.h"
#include "print_job.h"
#include "request_window.h"
#include "vorn.h"

namespace {

constexpr int kProgram = 2;  // second octet of this program's server addresses
constexpr char kDirectory[] = "C:\\VORNTEST";
constexpr char kFile[] = "C:\\VORNTEST\\JOB.PRN";
constexpr char kSlashedFile[] = "C:/VORNTEST/JOB.PRN";

// The pieces of a job as the server received them.
struct ReceivedJob {
  std::string queuecommand;
  std::string datacommand;
  std::string data;  // with its end byte
  std::string controlcommand;
  std::string control;  // with its end byte
  std::string rest;
};

// Splits the bytes of a job at the sizes its commands announce.
ReceivedJob SplitJob(const std::string &bytes) {
  ReceivedJob job;
  size_t at = 0;
  auto line = [&] {
    size_t end = bytes.find('\n', at);
    end = end == std::string::npos ? bytes.size() : end + 1;
    std::string text = bytes.substr(at, end - at);
    at = end;
    return text;
  };
  auto file = [&](const std::string &command) {
    size_t size = command.size() > 1 ? std::strtoull(command.c_str() + 1, nullptr, 10) + 1 : 0;
    std::string text = bytes.substr(at, size);
    at += text.size();
    return text;
  };
  job.queuecommand = line();
  job.datacommand = line();
  job.data = file(job.datacommand);
  job.controlcommand = line();
  job.control = file(job.controlcommand);
  job.rest = bytes.substr(at);
  return job;
}

// Replaces every {H} by this host's name and every {D} by the data file name.
std::string Expand(std::string text, const std::string &datafile) {
  const std::string host = LocalHostName();
  for (size_t at; (at = text.find("{H}")) != std::string::npos;) text.replace(at, 3, host);
  for (size_t at; (at = text.find("{D}")) != std::string::npos;) text.replace(at, 3, datafile);
  return text;
}

class PrintJobTest : public ::testing::Test {
protected:
  PrintJobTest() {
    CreateDirectoryA(kDirectory, nullptr);
    quentaro_.Set("user", "alice");
  }
  ~PrintJobTest() override { RemoveDirectoryA(kDirectory); }

  LPRINFO Request(const std::string &host) { return PrintRequest(window_.hwnd(), host, kFile); }

  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
  RequestWindow window_;
};

TEST_F(PrintJobTest, ExactBytesOfAJob) {
  const std::string content = BinaryContent(5000);
  TestFile file(kFile, content);
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  const int job = StoredJobCounter();
  const std::string datafile = JobFileName("dfA", job);
  const std::string control = Expand(
      "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n",
      datafile);

  LPRINFO info = Request(address);
  EXPECT_EQ(LPRSENDFILE(&info), 0u);

  const std::string expected = std::string("\2lp\n") + "\3" + "5000 " + datafile + "\n" + content +
                               std::string(1, '\0') + "\2" + std::to_string(control.size()) + " " +
                               JobFileName("cfA", job) + "\n" + control + std::string(1, '\0');
  EXPECT_EQ(lpd.Received(), expected);
  EXPECT_FALSE(lpd.ClientReset());
  EXPECT_EQ(StoredJobCounter(), job == 999 ? 1 : job + 1);
  EXPECT_EQ(window_.Codes(), (std::vector<WPARAM>{1, 2, 4, 4, 0}));
  EXPECT_EQ(window_.Progress(), (std::vector<LPARAM>{81, 100}));
}

struct ControlCase {
  const char *what;
  void (*setup)(LPRINFO *info);
  std::string control;  // {H}: this host, {D}: the data file name
  std::string queuecommand = "\2lp\n";
};

TEST_F(PrintJobTest, ControlFiles) {
  const ControlCase cases[] = {
      {"three copies of type l",
       [](LPRINFO *i) { i->copies = 3; },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nl{D}\nl{D}\nl{D}\nU{D}\n"
       "NC:/VORNTEST/JOB.PRN\n"},
      {"banner, job name, class and title",
       [](LPRINFO *i) {
         i->flags = LPR_BANNER;
         lstrcpyA(i->jobname, "Quarterly");
         lstrcpyA(i->classname, "Finance");
         lstrcpyA(i->prtitle, "Report");
       },
       "H{H}\nPalice\nJQuarterly\nCFinance\nLalice\nTReport\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"mail to user and host",
       [](LPRINFO *i) {
         i->flags = LPR_MAIL;
         lstrcpyA(i->mailto, "u1@mh");
       },
       "Hmh\nPalice\nJC:/VORNTEST/JOB.PRN\nCmh\nMu1\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"mail to a user",
       [](LPRINFO *i) {
         i->flags = LPR_MAIL;
         lstrcpyA(i->mailto, "u1");
       },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nMu1\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"mail to a host",
       [](LPRINFO *i) {
         i->flags = LPR_MAIL;
         lstrcpyA(i->mailto, "@mh");
       },
       "Hmh\nPalice\nJC:/VORNTEST/JOB.PRN\nCmh\nMalice\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"mail without an address",
       [](LPRINFO *i) { i->flags = LPR_MAIL; },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nMalice\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"an address without the mail flag",
       [](LPRINFO *i) { lstrcpyA(i->mailto, "u1@mh"); },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"indent and width of type f",
       [](LPRINFO *i) {
         i->filetype = 'f';
         i->indent = 8;
         i->width = 80;
       },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nI8\nW80\nf{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"indent of type l",
       [](LPRINFO *i) { i->indent = 8; },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"width of type p",
       [](LPRINFO *i) {
         i->filetype = 'p';
         i->indent = 8;
         i->width = 132;
       },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nW132\np{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      {"width of type v",
       [](LPRINFO *i) {
         i->filetype = 'v';
         i->width = 132;
       },
       "H{H}\nPalice\nJC:/VORNTEST/JOB.PRN\nC{H}\nTJOB.PRN\nv{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
      // No field can end its line or add one: control characters become blanks.
      {"control characters",
       [](LPRINFO *i) {
         i->flags = LPR_MAIL;
         lstrcpyA(i->jobname, "one\nPmallory");
         lstrcpyA(i->classname, "c\rd");
         lstrcpyA(i->prtitle, "t\x7f\x01");
         lstrcpyA(i->mailto, "u\n1@m\th");
       },
       "Hm h\nPalice\nJone Pmallory\nCc d\nMu 1\nTt  \nl{D}\nU{D}\nNC:/VORNTEST/JOB.PRN\n"},
  };
  TestFile file(kFile, "text\n");
  for (const ControlCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    const std::string datafile = JobFileName("dfA", StoredJobCounter());
    LPRINFO info = Request(address);
    c.setup(&info);
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
    const ReceivedJob job = SplitJob(lpd.Received());
    EXPECT_EQ(job.queuecommand, c.queuecommand);
    EXPECT_EQ(job.control, Expand(c.control, datafile) + std::string(1, '\0'));
  }
}

// The 16-bit length of the control file: a file that would outgrow it fails
// with "no memory" before anything of the job is sent; one just below it grows
// its buffer step by step and goes out whole.
TEST_F(PrintJobTest, ControlFileSizeLimit) {
  TestFile file(kFile, "text\n");
  const size_t printline = 1 + JobFileName("dfA", 1).size() + 1;
  const WORD fitting = static_cast<WORD>((32767 - 200 - 3 * printline) / printline);
  {
    SCOPED_TRACE("too many copies");
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    LPRINFO info = Request(address);
    info.copies = 65535;
    EXPECT_EQ(LPRSENDFILE(&info), Result(LPRERR_NOMEMORY, 0));
    EXPECT_EQ(lpd.Received(), "\2lp\n");
    EXPECT_TRUE(lpd.ClientReset());
  }
  {
    SCOPED_TRACE("many copies that fit");
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    LPRINFO info = Request(address);
    info.copies = fitting;
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
    const ReceivedJob job = SplitJob(lpd.Received());
    EXPECT_GT(job.control.size(), 30000u);
    EXPECT_EQ(job.control.back(), '\0');
    size_t lines = 0;
    for (size_t at = 0; (at = job.control.find("\nldfA", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, fitting);
  }
}

struct ProgressCase {
  size_t size;
  std::vector<LPARAM> progress;
};

std::vector<LPARAM> OneToHundred() {
  std::vector<LPARAM> values;
  for (LPARAM p = 1; p <= 100; ++p) values.push_back(p);
  return values;
}

// Progress goes out on every fourth 1024-byte chunk when it has grown, and as
// 100 once the end byte is out; an empty file sends the end byte alone.
TEST_F(PrintJobTest, DataFileSizesAndProgress) {
  const ProgressCase cases[] = {
      {0, {100}},
      {3000, {100}},
      {10000, {40, 81, 100}},
      // Checked every 0.4 %: every percentage from 1 to 99 once, then 100.
      {1000000, OneToHundred()},
  };
  for (const ProgressCase &c : cases) {
    SCOPED_TRACE(c.size);
    const std::string content = BinaryContent(c.size);
    TestFile file(kFile, content);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    RequestWindow window;
    LPRINFO info = PrintRequest(window.hwnd(), address, kFile);
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
    const ReceivedJob job = SplitJob(lpd.Received());
    EXPECT_EQ(job.datacommand.substr(0, 1 + std::to_string(c.size).size() + 1),
              "\3" + std::to_string(c.size) + " ");
    EXPECT_EQ(job.data, content + std::string(1, '\0'));
    EXPECT_EQ(window.Progress(), c.progress);
  }
}

TEST(ProgressPercent, CountsInSixtyFourBits) {
  struct {
    uint64_t total, size;
    int percent;
  } cases[] = {
      {0, 0, 100},
      {4096, 10000, 40},
      {1, 3, 33},
      {43000000, 86000000, 50},                // total * 100 above 32 bits
      {3000000000ull, 4000000000ull, 75},      // beyond 32-bit sizes
      {(1ull << 40) - 1, 1ull << 40, 99},
      {5000, 4000, 100},
  };
  for (const auto &c : cases) EXPECT_EQ(ProgressPercent(c.total, c.size), c.percent) << c.total;
}

// A file of more than 4 GiB is announced with its whole size.
TEST_F(PrintJobTest, LargeFileAnnouncesItsFullSize) {
  const long long size = (5ll << 30) + 7;
  HANDLE h = CreateFileA(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  end.QuadPart = size;
  ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h));
  CloseHandle(h);
  const std::string address = NextServerAddress(kProgram);
  // The data file command is answered with a reset: nothing of the file is sent.
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Ack().ReadLine().Reset());
  ASSERT_TRUE(lpd.Listening());
  const std::string datafile = JobFileName("dfA", StoredJobCounter());
  LPRINFO info = Request(address);
  EXPECT_EQ(LPRERRNUM(LPRSENDFILE(&info)), LPRERR_DATAFILE);
  EXPECT_EQ(lpd.Received(), "\2lp\n\3" + std::to_string(size) + " " + datafile + "\n");
  DeleteFileA(kFile);
}

// The announced size is what goes out: a file that grows while it is sent is
// cut there, one that shrinks fails the job instead of leaving the server
// waiting for bytes that never come.
TEST_F(PrintJobTest, FileChangingWhileSent) {
  // Larger than a block, so that the change comes while the file is still read.
  const std::string content = BinaryContent(200000);
  struct {
    const char *what;
    long long newsize;
    DWORD result;
  } cases[] = {
      {"grows", 400000, 0},
      {"shrinks", 100000, Result(LPRERR_READFILE, ERROR_HANDLE_EOF)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestFile file(kFile, content);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    RequestWindow window;
    window.OnNotify(LPRNOTIFY_PROGRESS, [&] {
      HANDLE h = CreateFileA(kFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      LARGE_INTEGER end;
      end.QuadPart = c.newsize;
      SetFilePointerEx(h, end, nullptr, FILE_BEGIN);
      SetEndOfFile(h);
      CloseHandle(h);
    });
    LPRINFO info = PrintRequest(window.hwnd(), address, kFile);
    EXPECT_EQ(LPRSENDFILE(&info), c.result);
    if (c.result == 0) {
      EXPECT_EQ(SplitJob(lpd.Received()).data.size(), content.size() + 1);
    }
  }
}

struct FailureCase {
  const char *what;
  FakeLpd::Script script;
  DWORD result;
  int jobsused;  // how far the job counter moved
};

// Every refusal or failure of the server ends the job with its own error and
// the refusing byte, and resets the connection; a refused queue uses no number.
TEST_F(PrintJobTest, ServerFailures) {
  using Script = FakeLpd::Script;
  const FailureCase cases[] = {
      {"queue refused", Script().ReadLine().Send("\1no\n").ReadToEnd(),
       Result(LPRERR_OPENQUEUE, 1), 0},
      {"data file refused", Script().ReadLine().Ack().ReadLine().Send("\2").ReadToEnd(),
       Result(LPRERR_DATAFILE, 2), 1},
      {"data file end refused",
       Script().ReadLine().Ack().ReadLine().Ack().ReadAnnouncedFile().Send("\3").ReadToEnd(),
       Result(LPRERR_DATAFILE, 3), 1},
      {"control file refused",
       Script().ReadLine().Ack().ReadLine().Ack().ReadAnnouncedFile().Ack().ReadLine().Send("\4")
           .ReadToEnd(),
       Result(LPRERR_CONTROLFILE, 4), 1},
      {"control file end refused",
       Script().ReadLine().Ack().ReadLine().Ack().ReadAnnouncedFile().Ack().ReadLine().Ack()
           .ReadAnnouncedFile().Send("\5").ReadToEnd(),
       Result(LPRERR_CONTROLFILE, 5), 1},
      {"closed before the control file's acknowledgement",
       Script().ReadLine().Ack().ReadLine().Ack().ReadAnnouncedFile().Ack().ReadLine().Ack()
           .ReadAnnouncedFile().Close(),
       Result(LPRERR_CONTROLFILE, 0), 1},
  };
  TestFile file(kFile, BinaryContent(2000));
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), c.script);
    ASSERT_TRUE(lpd.Listening());
    const int job = StoredJobCounter();
    LPRINFO info = Request(address);
    EXPECT_EQ(LPRSENDFILE(&info), c.result);
    EXPECT_EQ(StoredJobCounter(), c.jobsused == 0 ? job : (job == 999 ? 1 : job + 1));
    if (c.script.steps.back().kind == Script::Kind::ReadToEnd) {
      EXPECT_TRUE(lpd.ClientReset());
    }
  }
}

// A job that cannot start: the connection is made first, then reset.
TEST_F(PrintJobTest, LocalFailuresAfterConnecting) {
  {
    SCOPED_TRACE("missing file");
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadToEnd());
    ASSERT_TRUE(lpd.Listening());
    LPRINFO info = PrintRequest(window_.hwnd(), address, "C:\\VORNTEST\\MISSING.PRN");
    EXPECT_EQ(LPRSENDFILE(&info), Result(LPRERR_OPENFILE, ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(lpd.Received(), "");
    EXPECT_EQ(lpd.Accepted(), 1);
    EXPECT_TRUE(lpd.ClientReset());
  }
  {
    SCOPED_TRACE("no user name");
    TestFile file(kFile, "text\n");
    quentaro_.Set("user", "");
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadToEnd());
    ASSERT_TRUE(lpd.Listening());
    LPRINFO info = Request(address);
    EXPECT_EQ(LPRSENDFILE(&info), Result(LPRERR_NOUSERNAME, 0));
    EXPECT_EQ(lpd.Received(), "");
    EXPECT_TRUE(lpd.ClientReset());
  }
}

TEST_F(PrintJobTest, CancelWhileSendingData) {
  TestFile file(kFile, BinaryContent(20000));
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  DWORD cancelled = ~0u;
  window_.OnNotify(LPRNOTIFY_PROGRESS, [&] { cancelled = LPRCANCEL(window_.hwnd()); });
  LPRINFO info = Request(address);
  EXPECT_EQ(LPRSENDFILE(&info), Result(LPRERR_CANCELLED, 0));
  EXPECT_EQ(cancelled, 0u);
  EXPECT_TRUE(lpd.ClientReset());
  EXPECT_LT(SplitJob(lpd.Received()).data.size(), 20001u);
}

// A file big enough that sending it takes many of the library's pump intervals.
constexpr size_t kLongSend = 64 << 20;
// A byte that BinaryContent never holds.
constexpr char kChanged = '\xff';

// Overwrites the whole file with kChanged, a block at a time.
void ChangeFile(const char *path, size_t size) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  const std::string block(1 << 20, kChanged);
  DWORD written = 0;
  for (size_t at = 0; at < size; at += block.size())
    WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
  CloseHandle(h);
}

// A cancel given while the data file streams, from a message that only the
// library's message pump delivers (another window's timer), ends the job with
// error 23: nothing read from the file after the cancel goes out, at most the
// block in hand is reported, and the server's copy of the job is reset.
TEST_F(PrintJobTest, CancelThroughThePumpDuringALongSend) {
  const std::string content = BinaryContent(kLongSend);
  TestFile file(kFile, content);
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  RequestWindow other;
  DWORD cancelled = ~0u;
  size_t progressbefore = 0;
  window_.OnNotify(LPRNOTIFY_PROGRESS, [&] {
    other.OnTimer(1, [&] {
      cancelled = LPRCANCEL(window_.hwnd());
      progressbefore = window_.Progress().size();
      ChangeFile(kFile, content.size());
    });
  });
  LPRINFO info = Request(address);
  EXPECT_EQ(LPRSENDFILE(&info), Result(LPRERR_CANCELLED, 0));
  EXPECT_EQ(cancelled, 0u);
  EXPECT_TRUE(lpd.ClientReset());
  const std::string data = SplitJob(lpd.Received()).data;
  EXPECT_LT(data.size(), content.size());
  EXPECT_EQ(FirstDifference(data, content.substr(0, data.size())), std::string::npos);
  EXPECT_LE(window_.Progress().size(), progressbefore + 1);
  EXPECT_LT(window_.Progress().back(), 100);
  EXPECT_EQ(window_.Codes().back(), static_cast<WPARAM>(LPRNOTIFY_FAILED));
}

// Run by the test print_job_odd_host_name on a machine whose name holds an
// escape sequence, a blank and a tab: wherever the name goes (H line, job file
// names, commands) it goes as one field, those characters made '_'.
using OddHostName = PrintJobTest;

TEST_F(OddHostName, GoesOutAsOneField) {
  char name[256] = "";
  gethostname(name, sizeof name);
  ASSERT_NE(std::string(name).find('\x1b'), std::string::npos) << name;
  const std::string filtered = "odd_[7m_name_x";
  TestFile file(kFile, "text\n");
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  char number[8];
  std::snprintf(number, sizeof number, "%03d", StoredJobCounter());
  LPRINFO info = Request(address);
  EXPECT_EQ(LPRSENDFILE(&info), 0u);
  const ReceivedJob job = SplitJob(lpd.Received());
  EXPECT_EQ(job.datacommand, "\3" "5 dfA" + std::string(number) + filtered + "\n");
  EXPECT_EQ(job.controlcommand.substr(job.controlcommand.find(' ')),
            " cfA" + std::string(number) + filtered + "\n");
  EXPECT_EQ(job.control.substr(0, filtered.size() + 2), "H" + filtered + "\n");
}

// Renames this machine; the tests that do run in a UTS namespace of their own.
bool RenameHost(const std::string &name) {
  HANDLE h = CreateFileA("Z:\\proc\\sys\\kernel\\hostname", GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(h, name.data(), static_cast<DWORD>(name.size()), &written, nullptr) &&
                  written == name.size();
  CloseHandle(h);
  return ok;
}

// Gives this machine its name back at the end of a test that renames it.
class KeepHostName {
public:
  KeepHostName() { gethostname(name_, sizeof name_); }
  ~KeepHostName() { RenameHost(name_); }
  KeepHostName(const KeepHostName &) = delete;
  KeepHostName &operator=(const KeepHostName &) = delete;

private:
  char name_[256] = "";
};

// The library keeps the official name it found for the machine's name: a
// machine renamed after a job whose name was found in the hosts file names its
// next job with the new name.
TEST_F(OddHostName, RenamedBetweenJobs) {
  const KeepHostName keep;
  TestFile file(kFile, "text\n");
  for (const std::string name : {"localhost", "vorn-renamed"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(RenameHost(name));
    ASSERT_EQ(LocalHostName(), name);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    LPRINFO info = Request(address);
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
    EXPECT_EQ(SplitJob(lpd.Received()).control.substr(0, name.size() + 2), "H" + name + "\n");
  }
}

// The lookup of this machine's official name runs while the job connects; a
// lookup that hangs (the name is in no hosts file and the name server never
// answers) can still be cancelled, and nothing goes to the server.
TEST_F(OddHostName, CancelWhileLookingUpTheLocalName) {
  const KeepHostName keep;
  ASSERT_TRUE(RenameHost("vorn-unlisted"));
  SilentNameServer nameserver;
  ASSERT_TRUE(nameserver.Bound());
  TestFile file(kFile, "text\n");
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  const int job = StoredJobCounter();
  DWORD cancelresult = ~0u;
  window_.OnTimer(300, [&] { cancelresult = LPRCANCEL(window_.hwnd()); });
  LPRINFO info = Request(address);
  // A lookup that had ended (failed) first would let the job go on and succeed.
  EXPECT_EQ(LPRSENDFILE(&info), Result(LPRERR_CANCELLED, 0));
  EXPECT_EQ(cancelresult, 0u);
  EXPECT_EQ(lpd.Received(), "");
  EXPECT_EQ(StoredJobCounter(), job);
}

// The library reads the counter when it loads: the run of JobCounter has the
// counter stored as 999 by JobCounterPrepare in the process before it.
TEST(JobCounterPrepare, Store999) {
  ASSERT_TRUE(WritePrivateProfileStringA("VORN", "jobnumber", "999", "VORN.INI"));
}

using JobCounter = PrintJobTest;

TEST_F(JobCounter, WrapsAfter999) {
  TestFile file(kFile, "text\n");
  for (const char *job : {"999", "001"}) {
    SCOPED_TRACE(job);
    const std::string address = NextServerAddress(kProgram + 1);
    FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
    ASSERT_TRUE(lpd.Listening());
    LPRINFO info = Request(address);
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
    const ReceivedJob received = SplitJob(lpd.Received());
    const std::string datacommand = std::string("\3") + "5 dfA" + job;
    EXPECT_EQ(received.datacommand.substr(0, datacommand.size()), datacommand);
    EXPECT_NE(received.controlcommand.find(std::string(" cfA") + job), std::string::npos);
  }
  EXPECT_EQ(GetPrivateProfileIntA("VORN", "jobnumber", 0, "VORN.INI"), 2u);
}

}  // namespace
