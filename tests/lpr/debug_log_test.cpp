// What VORN.DLL takes from VORN.INI when it loads: the switch of the request log
// (C:/VORNDEB.LST) and the job counter. So this program does not import
// VORN.DLL: each test sets VORN.INI first, then loads the library itself and
// calls it by name.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "winsock_env.h"
#include "dialog_answerer.h"
#include "fake_lpd.h"
#include "ini_fixture.h"
#include "loaded_vorn.h"
#include "vorn.h"

namespace {

// SetUp and TearDown both delete this file, so LogExists and LogLines see only what the current
// test's requests wrote.
constexpr const char *kLogPath = "C:/VORNDEB.LST";
// Record() uses this host by default, so a request gets as far as tracing its dump and the
// resolving step and then ends with LPRERR_RESOLVE.
constexpr const char *kNoHost = "nosuchhost.invalid";  // fails at once in the test network

// Pairs an export, looked up by name through LoadedVorn::Function, with the request name the log's
// heading shows; for example, LPRQUERY appears as "Request=LPQ".
struct Kind {
  const char *function;
  const char *name;  // in the log
};
const Kind kSend{"LPRSENDFILE", "LPR"};
const Kind kQuery{"LPRQUERY", "LPQ"};
const Kind kRemove{"LPRREMOVEJOB", "LPRM"};

// Formats one value the way the log pads its fixed-width fields; for example, Printed("%5u", 42)
// gives "   42". snprintf cuts anything past 31 characters.
std::string Printed(const char *format, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The handle as the unsigned number the log prints for hwndrequest and hwndresult; the cast keeps
// only the low bits that fit in unsigned.
unsigned HandleNumber(HWND hwnd) { return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hwnd)); }

// Sets VORN.INI [VORN] for a test and puts it back afterwards.
class VornIni : public testing::Test {
protected:
  // Loads the library with VORN.INI [VORN] holding `key`=`value` alone (null: no key).
  std::unique_ptr<LoadedVorn> Load(const char *key, const char *value) {
    // Clearing first drops any key from an earlier Load in the same test. Both steps must come
    // before LoadedVorn is built, since the library takes its settings when it loads.
    ini_.Clear();
    ini_.Set(key, value);
    auto vorn = std::make_unique<LoadedVorn>();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failed load is reported and the test goes on.
    EXPECT_TRUE(vorn->loaded());
    return vorn;
  }

  std::string Get(const char *key) const { return ini_.Get(key); }

private:
  ScopedIniSection ini_{"VORN", "VORN.INI"};
};

class DebugLog : public VornIni {
protected:
  // A message-only STATIC window gives the requests a real handle for hwndrequest and hwndresult
  // without anything appearing on screen.
  void SetUp() override {
    DeleteFileA(kLogPath);
    window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    DeleteFileA(kLogPath);
  }

  // Builds a query record that passes the library's checks: LPQ_LISTBOX gives it a result type,
  // which RefusedRequestsWriteNothing shows is required. notifymsg WM_USER + 5 is 0x400 + 5, which
  // the dump prints as 1029.
  LPRINFO Record(const char *host = kNoHost) {
    LPRINFO r{};
    r.structsize = sizeof r;
    r.hwndrequest = window_;
    r.hwndresult = window_;
    r.notifymsg = WM_USER + 5;
    r.flags = LPQ_LISTBOX;
    std::strcpy(r.hostname, host);
    std::strcpy(r.queuename, "lp");
    // "old" is put in the caller's buffer so a test can see whether the request cleared it.
    std::strcpy(errtext_, "old");
    r.lperrstring = errtext_;
    r.lperrstringsize = sizeof errtext_;
    return r;
  }

  static bool LogExists() { return GetFileAttributesA(kLogPath) != INVALID_FILE_ATTRIBUTES; }

  // The log's lines; every line on disk ends with CR LF.
  static std::vector<std::string> LogLines() {
    // Binary mode keeps each CR, so the loop can check that every line ends with CR LF.
    std::ifstream file(kLogPath, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass takes the text from start up to the next LF; the substr length drops the CR before
    // it. For "ab\r\ncd\r\n" this gives "ab" and "cd", and start ends at 8, the text's size.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_TRUE(end > 0 && text[end - 1] == '\r') << "line " << lines.size() + 1 << " without CR";
      lines.push_back(text.substr(start, end - start - 1));
    }
    // Text left after the last LF means the final line was never ended.
    EXPECT_EQ(text.size(), start) << "the log ends inside a line";
    return lines;
  }

  HWND window_ = nullptr;
  // 300 bytes, which the dumps show as lperrstring[300] when Record() passes sizeof errtext_.
  char errtext_[300];
};

TEST_F(DebugLog, OffWritesNothing) {
  // An explicit "0" and a missing key must both leave logging off.
  for (const char *value : {"0", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(value ? value : "no key");
    auto vorn = Load("Debug", value);
    DialogAnswerer answerer;
    LPRINFO record = Record();
    vorn->Function("LPRQUERY")(&record);
    EXPECT_FALSE(LogExists());
    // No message box either, unlike the case where the log is switched on but cannot be opened.
    EXPECT_TRUE(answerer.seen().empty());
  }
}

// The record dump as the log shows it, for the record below.
std::vector<std::string> Dump(const LPRINFO &r, const std::string &filetype, int copies,
                              const std::string &errtext, const std::string &jobs) {
  // Each string is one log line without its CR LF. The last, empty entry is the blank line that
  // ends a dump.
  return {
      "     structsize=" + Printed("%3u", r.structsize) + " regnum=  0 hwndrequest=" +
          Printed("%5u", HandleNumber(r.hwndrequest)) + " hwndresult=" +
          Printed("%5u", HandleNumber(r.hwndresult)),
      "     notifymsg= 1029 flags=" + Printed("0x%4.4x", r.flags),
      "     hostname=\"nosuchhost.invalid\"",
      "     queuename=\"lp\"",
      "     classname=\"cls\"",
      "     jobname=\"" + std::string(99, 'j') + "\"",  // the library ends every text field
      "     mailto=\"u1@mh\"",
      "     filename=\"C:\\SPOOL\\JOB.PRN\"",
      "     prtitle=\"\"",
      "     troffRfont=\"R\"",
      "     troffIfont=\"" + std::string(49, 'I') + "\"",
      "     troffBfont=\"B\"",
      "     troffSfont=\"\"",
      "     filetype='" + filetype + "'",
      "     copies=" + std::to_string(copies) + " indent=8 width=132",
      "     lperrstring[" + std::to_string(r.lperrstringsize) + "]=\"" + errtext + "\"",
      "     jobstoremove=\"" + jobs + "\"",
      "",
  };
}

TEST_F(DebugLog, TracesARequestWhoseHostDoesNotResolve) {
  const struct {
    Kind kind;
    WORD flags;
    char filetype;
    SHORT errsize;
    const char *jobs;
    std::string shownfiletype;  // after the request's defaults
    int showncopies;
    std::string shownerrtext;
    std::string shownjobs;
  } cases[] = {
      {kQuery, LPQ_LISTBOX | LPQ_LONG, 0, 300, nullptr, std::string(1, '\0'), 0, "", "(null)"},
      {kSend, LPR_BANNER, 0, 300, nullptr, "v", 1, "", "(null)"},
      {kRemove, 0, 'l', 300, "12 alice", "l", 0, "", "12 alice"},
      // a buffer too small for a reply byte and a text is not used by the request
      {kRemove, 0, 0, 1, "", std::string(1, '\0'), 0, "(null)", ""},
  };
  // One load serves every case, because each request replaces the log; LogLines therefore reads
  // only the current case's request.
  auto vorn = Load("Debug", "1");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind.name);
    LPRINFO record = Record();
    record.flags = c.flags;
    std::strcpy(record.classname, "cls");
    // memset fills the whole field with no terminator; the dump still expects exactly 99 'j's, one
    // fewer than a full field would hold.
    std::memset(record.jobname, 'j', sizeof record.jobname);  // not ended by the caller
    std::strcpy(record.mailto, "u1@mh");
    std::strcpy(record.filename, "C:\\SPOOL\\JOB.PRN");
    std::strcpy(record.troffRfont, "R");
    std::memset(record.troffIfont, 'I', sizeof record.troffIfont);
    std::strcpy(record.troffBfont, "B");
    record.filetype = c.filetype;
    record.indent = 8;
    record.width = 132;
    record.lperrstringsize = c.errsize;
    record.lpjobstoremove = const_cast<char *>(c.jobs);

    const DWORD rc = vorn->Function(c.kind.function)(&record);
    // Every case uses the host that cannot be resolved, so each kind of request fails at the same
    // step and produces the same trace shape.
    EXPECT_EQ(LPRERR_RESOLVE, LPRERRNUM(rc));
    EXPECT_EQ('\0', errtext_[0]);

    std::vector<std::string> expected = {
        std::string("DRAVIK.DLL Debug version log      Request=") + c.kind.name, "",
        "  Jobstat structure contents:"};
    const std::vector<std::string> dump =
        Dump(record, c.shownfiletype, c.showncopies, c.shownerrtext, c.shownjobs);
    expected.insert(expected.end(), dump.begin(), dump.end());
    expected.push_back("   Resolving host nosuchhost.invalid ...");
    expected.push_back("");
    // The log shows the error number followed by its parameter in brackets; the parameter is taken
    // from the returned value rather than fixed.
    expected.push_back("Request terminated, rc=2(" + std::to_string(LPRERRPARAM(rc)) + ")");
    expected.push_back("");
    expected.push_back("  Jobstat structure contents on exit:");
    // The dump on exit is expected to match the dump on entry, so the failed request changes
    // nothing the log shows.
    expected.insert(expected.end(), dump.begin(), dump.end());
    EXPECT_EQ(expected, LogLines());
  }
}

TEST_F(DebugLog, HoldsOnlyTheLastRequest) {
  auto vorn = Load("Debug", "1");
  for (const char *host : {"first.invalid", "second.invalid"}) {
    LPRINFO record = Record(host);
    vorn->Function("LPRQUERY")(&record);
  }
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  // The heading comes from the second request; nothing from the first is left in the file.
  EXPECT_EQ("DRAVIK.DLL Debug version log      Request=LPQ", lines[0]);
  int first = 0;
  int second = 0;
  for (const std::string &line : lines) {
    first += line.find("first.invalid") != std::string::npos;
    second += line.find("second.invalid") != std::string::npos;
  }
  EXPECT_EQ(0, first);
  EXPECT_EQ(3, second);  // both dumps and the resolving step
}

// Each of these requests is refused by its argument checks, and none of them may create the log.
TEST_F(DebugLog, RefusedRequestsWriteNothing) {
  auto vorn = Load("Debug", "1");
  LPRINFO query = Record();
  query.flags = 0;
  EXPECT_EQ(LPRERR_NORESULTTYPE, vorn->Function("LPRQUERY")(&query));
  LPRINFO send = Record();
  send.filetype = 'F';
  EXPECT_EQ(LPRERR_FILETYPE, vorn->Function("LPRSENDFILE")(&send));
  LPRINFO remove = Record();
  remove.hwndrequest = nullptr;
  EXPECT_EQ(LPRERR_BADWINDOW, vorn->Function("LPRREMOVEJOB")(&remove));
  // Checked once, after all three requests, so no refused request of any kind has written the log.
  EXPECT_FALSE(LogExists());
}

TEST_F(DebugLog, LogThatCannotBeOpenedCostsABoxPerRequest) {
  ASSERT_TRUE(CreateDirectoryA(kLogPath, nullptr));  // a directory cannot be opened as the log
  auto vorn = Load("Debug", "1");
  DialogAnswerer answerer;
  for (int i = 0; i < 2; ++i) {
    LPRINFO record = Record();
    EXPECT_EQ(LPRERR_RESOLVE, LPRERRNUM(vorn->Function("LPRQUERY")(&record)));
  }
  RemoveDirectoryA(kLogPath);
  // One box per request rather than one per load: the library tries to open the log each time and
  // fails each time.
  ASSERT_EQ(2u, answerer.seen().size());
  for (const SeenDialog &box : answerer.seen()) {
    EXPECT_EQ("VORN.DLL Debug", box.caption);
    EXPECT_EQ("Could not open DRAVIK.DLL debug file.", box.text);
    ASSERT_EQ(1u, box.buttons.size());
    EXPECT_EQ(IDOK, box.buttons[0].id);
    EXPECT_EQ(nullptr, box.icon);
  }
}

// A print job with the library's defaults for everything but where it goes.
LPRINFO JobRecord(HWND window, const char *server, const char *queue, const char *file) {
  // Zero-initialised, so every field not set here takes the library's default; the successful-job
  // dump shows these defaults as 'v' and one copy.
  LPRINFO record{};
  record.structsize = sizeof record;
  record.hwndrequest = window;
  std::strcpy(record.hostname, server);
  std::strcpy(record.queuename, queue);
  std::strcpy(record.filename, file);
  return record;
}

// This machine's name as a print job names it, and the log lines that tell how
// the library found it.
std::string LocalHost(std::vector<std::string> *lines) {
  char name[256] = "";
  gethostname(name, sizeof name);
  lines->push_back(std::string("   Host name returned from 'gethostname()' is ") + name + ".");
  const hostent *entry = gethostbyname(name);
  if (entry == nullptr || entry->h_name == nullptr || entry->h_name[0] == '\0') {
    lines->push_back("   Lookup of official host name with 'gethostbyname()' failed.");
    return name;
  }
  lines->push_back(std::string("   Official host name returned from 'gethostbyname()' is ") +
                   entry->h_name + ".");
  return entry->h_name;
}

TEST_F(DebugLog, TracesASuccessfulPrintJob) {
  const char *const kServer = "127.0.0.13";
  const char *const kFile = "C:\\vornlog.txt";
  // "log test\n" is 9 bytes, which matches "data file of size 9" in the expected trace.
  std::ofstream("C:/vornlog.txt", std::ios::binary) << "log test\n";
  ScopedIniSection identity("Quentaro");
  identity.Set("user", "tester");
  FakeLpd lpd(kServer, FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  auto vorn = Load("Debug", "1");  // the job counter starts at 1

  LPRINFO record = JobRecord(window_, kServer, "lp", kFile);
  record.lperrstring = errtext_;
  record.lperrstringsize = sizeof errtext_;
  ASSERT_EQ(0u, vorn->Function("LPRSENDFILE")(&record));

  std::vector<std::string> steps;
  const std::string host = LocalHost(&steps);
  // Data and control file names are the letters, the three-digit job number and the local host;
  // here the number is 001.
  const std::string datafile = "dfA001" + host;
  const std::string controlfile = "cfA001" + host;
  const std::vector<std::string> control = {
      "H" + host, "Ptester", "JC:/vornlog.txt", "C" + host, "Tvornlog.txt",
      "v" + datafile, "U" + datafile, "NC:/vornlog.txt"};
  // Each control line is counted with its newline; for example, "Ptester" counts as 8.
  size_t controlsize = 0;
  for (const std::string &line : control) controlsize += line.size() + 1;

  auto dump = [&](const char *heading, const char *filename, int copies) {
    return std::vector<std::string>{
        heading,
        "     structsize=" + Printed("%3u", sizeof record) + " regnum=  0 hwndrequest=" +
            Printed("%5u", HandleNumber(window_)) + " hwndresult=    0",
        "     notifymsg=    0 flags=0x0000",
        std::string("     hostname=\"") + kServer + "\"",
        "     queuename=\"lp\"", "     classname=\"\"", "     jobname=\"\"", "     mailto=\"\"",
        std::string("     filename=\"") + filename + "\"",
        "     prtitle=\"\"", "     troffRfont=\"\"", "     troffIfont=\"\"",
        "     troffBfont=\"\"", "     troffSfont=\"\"", "     filetype='v'",
        "     copies=" + std::to_string(copies) + " indent=0 width=0",
        "     lperrstring[300]=\"\"", "     jobstoremove=\"(null)\"", ""};
  };
  std::vector<std::string> expected = {"DRAVIK.DLL Debug version log      Request=LPR", ""};
  for (const std::string &line : dump("  Jobstat structure contents:", "C:\\vornlog.txt", 1))
    expected.push_back(line);
  for (const char *line :
       {"   Resolving host 127.0.0.13 ...", "   Resolved host as 127.0.0.13.",
        "   Obtaining socket ...", "   Setting socket option <SO_REUSEADDR=0>.",
        "   Trying to bind to port 1023...", "   Setting socket to non-blocking",
        "   Now connecting to host ...", "   connect()==SOCKET_ERROR",
        "   Connect would block, loop over blocking hook",
        "   Connected, setting socket option <linger,5>."})
    expected.push_back(line);
  // These host-lookup lines follow the "Connected" line and come before the first command.
  expected.insert(expected.end(), steps.begin(), steps.end());
  // The quoted parm includes the line end of the command, so the closing quote and full stop fall
  // on the next log line.
  for (const std::string &line : std::vector<std::string>{
           "   Sending command code 2 to server with parm \"lp", "\".",
           "   Reading reply code from server.",
           "   Job number is 1, control file name is \"" + controlfile +
               "\", data file name is \"" + datafile + "\".",
           "   Creating control file ...", "      Job title is vornlog.txt",
           "      User=tester Host=" + host,
           "   Control file of size " + std::to_string(controlsize) + " created:"})
    expected.push_back(line);
  expected.insert(expected.end(), control.begin(), control.end());
  for (const std::string &line : std::vector<std::string>{
           "", "   -> Sending data file of size 9 to server ...",
           "   Sending command code 3 to server with parm \"9 " + datafile, "\".",
           "   Reading reply code from server.", "   Sending data file contents ...",
           "   Reading reply code from server.", "   -> Sending control file to server ...",
           "   Sending command code 2 to server with parm \"" + std::to_string(controlsize) + " " +
               controlfile,
           "\".", "   Reading reply code from server.", "   Sending control file contents ...",
           "   Reading reply code from server.", "", "Request terminated, rc=0(0)", ""})
    expected.push_back(line);
  for (const std::string &line : dump("  Jobstat structure contents on exit:", "C:/vornlog.txt", 0))
    expected.push_back(line);
  EXPECT_EQ(expected, LogLines());
  DeleteFileA(kFile);
}

// ---- the job counter ----

// The counter is read when the library loads: missing means 1, and a value
// outside 0..999 starts again at 1. A print job shows the number it took in its
// file names, and the counter it writes back.
using JobCounter = VornIni;

// Worked cases: "7" gives dfA007 and writes back "8". "999" gives dfA999 and writes back "1". "0"
// gives dfA000 and writes back "1". "1000", "5000", "-3" and no key all start from 1, giving
// dfA001 and writing back "2".
TEST_F(JobCounter, ReadWhenTheLibraryLoads) {
  const char *const kServer = "127.0.0.12";
  ScopedIniSection identity("Quentaro");
  identity.Set("user", "tester");
  const char *const kJobFile = "C:/vornjob.txt";
  std::ofstream(kJobFile) << "one line\n";
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const struct {
    const char *stored;  // null: no key
    const char *datafile;
    const char *after;
  } cases[] = {{nullptr, "dfA001", "2"}, {"7", "dfA007", "8"},     {"999", "dfA999", "1"},
               {"1000", "dfA001", "2"},  {"5000", "dfA001", "2"},  {"0", "dfA000", "1"},
               {"-3", "dfA001", "2"}};
  // The last argument lets one server accept one job per case; Received(i) then returns the i-th
  // connection's bytes.
  FakeLpd lpd(kServer, FakeLpd::Script::AcceptJob(), std::size(cases));
  ASSERT_TRUE(lpd.Listening());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    SCOPED_TRACE(c.stored ? c.stored : "no key");
    // The library is loaded again for each case, because the counter is read only at load.
    auto vorn = Load("jobnumber", c.stored);
    LPRINFO record = JobRecord(window, kServer, "raw", kJobFile);
    EXPECT_EQ(0u, vorn->Function("LPRSENDFILE")(&record));
    EXPECT_NE(std::string::npos, lpd.Received(i).find(c.datafile));
    // Get reads back the value the library wrote to VORN.INI after the job.
    EXPECT_EQ(c.after, Get("jobnumber"));
  }
  DestroyWindow(window);
  DeleteFileA(kJobFile);
}

}  // namespace
