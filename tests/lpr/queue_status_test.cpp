// Remote queue listings (LPRQUERY) into real edit controls and list boxes, and
// job removal (LPRREMOVEJOB): exact bytes against a scripted server, and the
// whole round trip against the real LPD server when the run has one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "lpr_test_util.h"
#include "request_window.h"
#include "vorn.h"

namespace {

constexpr int kProgram = 4;  // second octet of this program's server addresses

using Lines = std::vector<std::string>;

std::vector<std::string> ListBoxItems(HWND listbox) {
  std::vector<std::string> items;
  const LRESULT count = SendMessageA(listbox, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    std::string item(SendMessageA(listbox, LB_GETTEXTLEN, i, 0) + 1, '\0');
    item.resize(SendMessageA(listbox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&item[0])));
    items.push_back(item);
  }
  return items;
}

std::string WindowText(HWND hwnd) {
  std::string text(GetWindowTextLengthA(hwnd) + 1, '\0');
  text.resize(GetWindowTextA(hwnd, &text[0], static_cast<int>(text.size())));
  return text;
}

LPRINFO RemovalRequest(HWND hwnd, const std::string &host, char *jobs, char *reply,
                       SHORT replysize) {
  LPRINFO info{};
  info.structsize = sizeof info;
  info.hwndrequest = hwnd;
  info.notifymsg = RequestWindow::kNotifyMessage;
  lstrcpynA(info.hostname, host.c_str(), sizeof info.hostname);
  lstrcpynA(info.queuename, "lp", sizeof info.queuename);
  info.lpjobstoremove = jobs;
  info.lperrstring = reply;
  info.lperrstringsize = replysize;
  return info;
}

class QueueStatusTest : public ::testing::Test {
protected:
  QueueStatusTest() {
    quentaro_.Set("user", "alice");
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    edit_ = CreateWindowA("EDIT", "", WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0, 300, 200,
                          window_.hwnd(), nullptr, instance, nullptr);
    SendMessageA(edit_, EM_SETLIMITTEXT, 0, 0);
    listbox_ = CreateWindowA("LISTBOX", "", WS_CHILD, 0, 0, 300, 200, window_.hwnd(), nullptr,
                             instance, nullptr);
  }

  LPRINFO Request(const std::string &host, WORD flags) {
    LPRINFO info{};
    info.structsize = sizeof info;
    info.hwndrequest = window_.hwnd();
    info.hwndresult = (flags & LPQ_EDIT) ? edit_ : listbox_;
    info.notifymsg = RequestWindow::kNotifyMessage;
    info.flags = flags;
    lstrcpynA(info.hostname, host.c_str(), sizeof info.hostname);
    lstrcpynA(info.queuename, "lp", sizeof info.queuename);
    return info;
  }

  // Runs a listing into the list box against a server that sends `listing`.
  Lines ListingOf(const std::string &listing, DWORD *result, std::string *received) {
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send(listing));
    EXPECT_TRUE(lpd.Listening());
    SendMessageA(listbox_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("from before"));
    LPRINFO info = Request(address, LPQ_LISTBOX);
    *result = LPRQUERY(&info);
    *received = lpd.Received();
    return ListBoxItems(listbox_);
  }

  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
  RequestWindow window_;
  HWND edit_ = nullptr;
  HWND listbox_ = nullptr;
};

struct ListingCase {
  const char *what;
  std::string listing;
  Lines items;
};

TEST_F(QueueStatusTest, ListingLinesIntoAListBox) {
  const std::string longline = std::string(999, 'a') + std::string(999, 'b') + std::string(502, 'c');
  const ListingCase cases[] = {
      {"three lines", "one\ntwo\nthree\n", {"one", "two", "three"}},
      {"last line without line feed", "one\ntwo\nthree", {"one", "two", "three"}},
      {"CR LF line ends keep the CR", "one\r\ntwo\r\n", {"one\r", "two\r"}},
      {"empty line", "one\n\nthree\n", {"one", "", "three"}},
      {"nothing at all", "", {}},
      {"a line of 2500 characters", longline + "\nend\n",
       {std::string(999, 'a'), std::string(999, 'b'), std::string(502, 'c'), "end"}},
      {"a line of exactly 999 characters", std::string(999, 'x') + "\n", {std::string(999, 'x')}},
  };
  for (const ListingCase &c : cases) {
    SCOPED_TRACE(c.what);
    DWORD result;
    std::string received;
    EXPECT_EQ(ListingOf(c.listing, &result, &received), c.items);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(received, "\3lp\n");
  }
}

TEST_F(QueueStatusTest, ListingLinesIntoAnEditControl) {
  // Beyond 64K characters every line still goes to the end of the text.
  std::string biglisting, bigtext;
  for (int i = 0; i < 800; ++i) {
    const std::string line = std::to_string(i) + std::string(95, '.');
    biglisting += line + "\n";
    bigtext += line + "\r\n";
  }
  const struct {
    const char *what;
    std::string listing;
    std::string text;
  } cases[] = {
      {"CR LF line ends", "one\r\ntwo\r\n", "one\r\r\ntwo\r\r\n"},
      {"empty line, no last line feed", "one\n\nthree", "one\r\n\r\nthree\r\n"},
      {"nothing", "", ""},
      {"more than 64K characters", biglisting, bigtext},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send(c.listing));
    ASSERT_TRUE(lpd.Listening());
    SetWindowTextA(edit_, "text from before\r\n");
    LPRINFO info = Request(address, LPQ_EDIT);
    EXPECT_EQ(LPRQUERY(&info), 0u);
    EXPECT_EQ(WindowText(edit_), c.text);
  }
}

TEST_F(QueueStatusTest, LongAndShortListingCommands) {
  const struct {
    WORD flags;
    std::string command;
  } cases[] = {
      {LPQ_LISTBOX, "\3lp\n"},
      {LPQ_LISTBOX | LPQ_LONG, "\4lp\n"},
      {LPQ_EDIT | LPQ_LONG, "\4lp\n"},
  };
  for (const auto &c : cases) {
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("listing\n"));
    ASSERT_TRUE(lpd.Listening());
    RequestWindow window;
    LPRINFO info = Request(address, c.flags);
    info.hwndrequest = window.hwnd();
    EXPECT_EQ(LPRQUERY(&info), 0u);
    EXPECT_EQ(lpd.Received(), c.command);
    EXPECT_EQ(window.Codes(), (std::vector<WPARAM>{1, 2, 3, 0}));
  }
}

// RFC 1179 separates the fields of a command by blanks: a queue name with a
// blank (or a control character, which would end the command early) is refused
// before anything is sent, in every request; so is a user name with a blank
// where it is a field of its own, in a removal. Otherwise "\5lp root guest 13"
// would remove job 13 in the name of root.
TEST_F(QueueStatusTest, NamesThatWouldShiftTheFields) {
  const struct {
    const char *what;
    const char *request;  // "print", "list", "remove"
    const char *queue;
    const char *user;
    DWORD result;
  } cases[] = {
      {"listing, blank", "list", "lp root", "alice", LPRERR_SENDCOMMAND},
      {"listing, control character", "list", "lp\n\5lp x 1", "alice", LPRERR_SENDCOMMAND},
      {"removal, blank", "remove", "lp root", "alice", LPRERR_REMOVE},
      {"removal, tab", "remove", "lp\troot", "alice", LPRERR_REMOVE},
      {"print job, blank", "print", "lp root", "alice", LPRERR_OPENQUEUE},
      {"removal, user name with a blank", "remove", "lp", "guest root", LPRERR_NOUSERNAME},
  };
  TestFile file("C:\\vornnames.txt", "text\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    quentaro_.Set("user", c.user);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("answer\n"));
    ASSERT_TRUE(lpd.Listening());
    char jobs[] = "13";
    char reply[100];
    LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, reply, sizeof reply);
    lstrcpyA(info.queuename, c.queue);
    DWORD result;
    if (c.request[0] == 'l') {
      info.hwndresult = listbox_;
      info.flags = LPQ_LISTBOX;
      result = LPRQUERY(&info);
    } else if (c.request[0] == 'r') {
      result = LPRREMOVEJOB(&info);
    } else {
      lstrcpyA(info.filename, file.path().c_str());
      result = LPRSENDFILE(&info);
    }
    EXPECT_EQ(result, c.result);
    if (c.result == LPRERR_NOUSERNAME)  // known once connected
      EXPECT_EQ(lpd.Received(), "");
    else
      EXPECT_EQ(lpd.Accepted(), 0);
  }
}

// A listing that ends in a failure (here a cancellation while the server keeps
// the connection open) leaves the complete lines received so far.
TEST_F(QueueStatusTest, CancelledListingKeepsTheLinesReceived) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(),
              FakeLpd::Script().ReadLine().Send("first\nsecond\npart").ReadToEnd());
  ASSERT_TRUE(lpd.Listening());
  window_.OnTimer(300, [this] { EXPECT_EQ(LPRCANCEL(window_.hwnd()), 0u); });
  LPRINFO info = Request(address, LPQ_LISTBOX);
  EXPECT_EQ(LPRQUERY(&info), static_cast<DWORD>(LPRERR_CANCELLED));
  EXPECT_EQ(ListBoxItems(listbox_), (Lines{"first", "second"}));
  EXPECT_EQ(window_.Codes(), (std::vector<WPARAM>{1, 2, 3, 999}));
  EXPECT_TRUE(lpd.ClientReset());
}

// Under Wine a reset looks like a graceful end to a non-blocking receive: the
// listing must still end as a failure to read, with the lines received so far.
TEST_F(QueueStatusTest, ResetDuringTheListingIsAReadFailure) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(),
              FakeLpd::Script().ReadLine().Send("first\nsecond\npart").Pause(300).Reset());
  ASSERT_TRUE(lpd.Listening());
  LPRINFO info = Request(address, LPQ_LISTBOX);
  EXPECT_EQ(LPRQUERY(&info), MAKELONG(LPRERR_NOREPLY, WSAECONNRESET));
  EXPECT_EQ(ListBoxItems(listbox_), (Lines{"first", "second"}));
  EXPECT_EQ(window_.Codes(), (std::vector<WPARAM>{1, 2, 3, 999}));
}

// A server that sends without pause never lets a receive wait: the request
// must still pump the caller's messages and so see a cancellation.
TEST_F(QueueStatusTest, FloodingServerCanBeCancelled) {
  constexpr size_t kFlood = 100 * 1000 * 1000;
  const HWND smalledit = CreateWindowA("EDIT", "", WS_CHILD | ES_MULTILINE, 0, 0, 300, 200,
                                       window_.hwnd(), nullptr, GetModuleHandleA(nullptr), nullptr);
  SendMessageA(smalledit, EM_SETLIMITTEXT, 1000, 0);  // what arrives is dropped: no memory grows
  char jobs[] = "7";
  char reply[100];
  for (const char *request : {"listing", "removal"}) {
    SCOPED_TRACE(request);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Flood(kFlood));
    ASSERT_TRUE(lpd.Listening());
    window_.OnTimer(300, [this] { EXPECT_EQ(LPRCANCEL(window_.hwnd()), 0u); });
    DWORD result;
    if (request[0] == 'l') {
      LPRINFO info = Request(address, LPQ_EDIT);
      info.hwndresult = smalledit;
      result = LPRQUERY(&info);
    } else {
      LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, reply, sizeof reply);
      result = LPRREMOVEJOB(&info);
    }
    EXPECT_EQ(result, static_cast<DWORD>(LPRERR_CANCELLED));
  }
  DestroyWindow(smalledit);
}

// ---- job removal ----


TEST_F(QueueStatusTest, RemovalCommands) {
  const struct {
    const char *what;
    const char *jobs;  // nullptr: no job list at all
    std::string command;
  } cases[] = {
      {"jobs and a user", "12 14 bob", "\5lp alice 12 14 bob\n"},
      {"empty job list", "", "\5lp alice \n"},
      {"no job list", nullptr, "\5lp alice \n"},
      {"a line feed cannot add a command", "12\n\5lp alice 13", "\5lp alice 12  lp alice 13\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("dequeued\n"));
    ASSERT_TRUE(lpd.Listening());
    std::string jobs = c.jobs != nullptr ? c.jobs : "";
    char reply[300] = "junk";
    LPRINFO info = RemovalRequest(window_.hwnd(), address, c.jobs != nullptr ? &jobs[0] : nullptr,
                                  reply, sizeof reply);
    EXPECT_EQ(LPRREMOVEJOB(&info), 0u);
    EXPECT_EQ(lpd.Received(), c.command);
    EXPECT_STREQ(reply, "dequeued\n");
    EXPECT_EQ(jobs, c.jobs != nullptr ? c.jobs : "");  // the caller's list is not changed
  }
}

// The reply's first part goes into the buffer, cut to its size; the rest is read
// and dropped. The result is 0 whatever the server said.
TEST_F(QueueStatusTest, RemovalReplyIntoTheCallersBuffer) {
  const std::string longreply = std::string(250, 'r') + "\n" + std::string(5000, 's');
  const struct {
    SHORT size;
    std::string reply;
    std::string text;
  } cases[] = {
      {300, "\1permission denied\n", "\1permission denied\n"},
      {50, longreply, longreply.substr(0, 49)},
      {2, longreply, "r"},
      {1, longreply, ""},
      {300, "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send(c.reply));
    ASSERT_TRUE(lpd.Listening());
    char jobs[] = "7";
    std::string buffer(400, '#');
    LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, &buffer[0], c.size);
    EXPECT_EQ(LPRREMOVEJOB(&info), 0u);
    EXPECT_EQ(buffer.substr(0, c.text.size() + 1), c.text + std::string(1, '\0'));
    EXPECT_EQ(buffer.substr(c.size), std::string(400 - c.size, '#'));  // nothing beyond its size
    EXPECT_EQ(lpd.Received(), "\5lp alice 7\n");
  }
}

TEST_F(QueueStatusTest, RemovalWithoutBufferDropsTheReply) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send(std::string(20000, 'z')));
  ASSERT_TRUE(lpd.Listening());
  char jobs[] = "7";
  LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, nullptr, 0);
  EXPECT_EQ(LPRREMOVEJOB(&info), 0u);
  EXPECT_EQ(lpd.Received(), "\5lp alice 7\n");
  EXPECT_EQ(window_.Codes(), (std::vector<WPARAM>{1, 2, 0}));
}

TEST_F(QueueStatusTest, RemovalWithoutUserNameSendsNothing) {
  quentaro_.Clear();
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadToEnd());
  ASSERT_TRUE(lpd.Listening());
  char jobs[] = "7";
  char reply[100];
  LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, reply, sizeof reply);
  EXPECT_EQ(LPRREMOVEJOB(&info), static_cast<DWORD>(LPRERR_NOUSERNAME));
  EXPECT_EQ(lpd.Received(), "");
  EXPECT_EQ(lpd.Accepted(), 1);
}

// An answer that comes in pieces goes into the buffer whole, up to the end of
// the stream; a reset in the middle of it is a failure to read.
TEST_F(QueueStatusTest, RemovalReplyInPieces) {
  using Script = FakeLpd::Script;
  const struct {
    const char *what;
    Script script;
    DWORD result;
    std::string text;
  } cases[] = {
      {"three pieces",
       Script().ReadLine().Send("Printer lp@h:\n").Pause(100).Send("  checking perms\n")
           .Pause(100).Send("  dequeued\n"),
       0, "Printer lp@h:\n  checking perms\n  dequeued\n"},
      {"more than fits",
       Script().ReadLine().Send(std::string(60, 'a')).Pause(100).Send(std::string(60, 'b')),
       0, std::string(60, 'a') + std::string(39, 'b')},
      {"reset after the first piece",
       Script().ReadLine().Send("Printer lp@h:\n").Pause(300).Reset(),
       MAKELONG(LPRERR_NOREPLY, WSAECONNRESET), "Printer lp@h:\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), c.script);
    ASSERT_TRUE(lpd.Listening());
    char jobs[] = "7";
    char reply[100];
    LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, reply, sizeof reply);
    EXPECT_EQ(LPRREMOVEJOB(&info), c.result);
    EXPECT_EQ(std::string(reply), c.text);
  }
}

// A server that answers but never closes: the dropping of the rest ends when the
// request is cancelled.
TEST_F(QueueStatusTest, CancelWhileDroppingTheRemovalReply) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("dequeued\n").ReadToEnd());
  ASSERT_TRUE(lpd.Listening());
  window_.OnTimer(300, [this] { EXPECT_EQ(LPRCANCEL(window_.hwnd()), 0u); });
  char jobs[] = "7";
  char reply[100];
  LPRINFO info = RemovalRequest(window_.hwnd(), address, jobs, reply, sizeof reply);
  EXPECT_EQ(LPRREMOVEJOB(&info), static_cast<DWORD>(LPRERR_CANCELLED));
  EXPECT_EQ(lpd.Received(), "\5lp alice 7\n");
  EXPECT_STREQ(reply, "dequeued\n");
}

// ---- against the real LPD server ----

class RealServerTest : public QueueStatusTest {
protected:
  void SetUp() override {
    RealServer server;
    if (!FindRealServer(&server)) GTEST_SKIP() << "this run has no print server";
    host_ = server.host;
    spooldir_ = server.spooldir;
  }
  void TearDown() override {
    for (int job : jobs_) Remove(std::to_string(job));
  }

  // Prints a file with LPRSENDFILE; its job number, or -1.
  int Print(const std::string &content) {
    TestFile file("C:\\vornlpq.txt", content);
    const int job = StoredJobCounter();
    LPRINFO info = PrintRequest(window_.hwnd(), host_, file.path());
    const DWORD result = LPRSENDFILE(&info);
    EXPECT_EQ(result, 0u);
    if (result != 0) return -1;
    jobs_.push_back(job);
    return job;
  }

  std::string Remove(const std::string &jobs) {
    std::string list = jobs;
    char reply[300];
    LPRINFO info = RemovalRequest(window_.hwnd(), host_, &list[0], reply, sizeof reply);
    EXPECT_EQ(LPRREMOVEJOB(&info), 0u);
    return reply;
  }

  std::string LongListing() {
    LPRINFO info = Request(host_, LPQ_EDIT | LPQ_LONG);
    EXPECT_EQ(LPRQUERY(&info), 0u);
    return WindowText(edit_);
  }

  // The job count of the short listing, one line per queue: "lp@host 2 jobs ...".
  int JobCount() {
    LPRINFO info = Request(host_, LPQ_LISTBOX);
    EXPECT_EQ(LPRQUERY(&info), 0u);
    const Lines summary = ListBoxItems(listbox_);
    if (summary.size() != 1) return -1;
    const size_t blank = summary[0].find(' ');
    return blank == std::string::npos ? -1 : std::atoi(summary[0].c_str() + blank + 1);
  }

  // Whether the spool holds a file of that kind ("hfA", "dfA") for the job.
  bool Spooled(const char *kind, int job) {
    char pattern[16];
    std::snprintf(pattern, sizeof pattern, "%s%03d*", kind, job);
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((spooldir_ + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
  }

  std::string host_;
  std::string spooldir_;
  std::vector<int> jobs_;
};

TEST_F(RealServerTest, ListAndRemoveJobs) {
  const int jobsbefore = JobCount();
  ASSERT_GE(jobsbefore, 0);
  const int first = Print("first job\n");
  const int second = Print("second job\n");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  ASSERT_TRUE(Spooled("hfA", first));
  ASSERT_TRUE(Spooled("hfA", second));

  EXPECT_EQ(JobCount(), jobsbefore + 2);

  const std::string before = LongListing();
  EXPECT_NE(before.find("alice"), std::string::npos) << before;
  EXPECT_TRUE(ListsJob(before, first)) << before;
  EXPECT_TRUE(ListsJob(before, second)) << before;

  const std::string reply = Remove(std::to_string(first));
  EXPECT_EQ(reply.compare(0, 8, "Printer "), 0) << reply;
  EXPECT_NE(reply.find("dequeued"), std::string::npos) << reply;
  EXPECT_FALSE(Spooled("hfA", first));
  EXPECT_FALSE(Spooled("dfA", first));
  EXPECT_TRUE(Spooled("hfA", second));
  const std::string after = LongListing();
  EXPECT_FALSE(ListsJob(after, first)) << after;
  EXPECT_TRUE(ListsJob(after, second)) << after;
  EXPECT_EQ(JobCount(), jobsbefore + 1);
}

}  // namespace
