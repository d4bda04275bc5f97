// The remote status dialog and the job removal dialog, opened through the main
// window's command 115 and used as a user would: against the real LPD server
// (LPRng on 127.0.0.2) with jobs queued there, against a host where nothing
// listens, and against a scripted server for a listing in the classic BSD form
// (one line per job, the job number its first number), which LPRng never sends.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "dialog_steps.h"
#include "fake_lpd.h"
#include "ini_fixture.h"
#include "request_window.h"
#include "resource.h"
#include "spooler_fixture.h"
#include "vorn.h"

namespace {

using dialog_steps::ControlText;
using dialog_steps::WhenIdle;
using dialog_steps::WhenReady;

using Lines = std::vector<std::string>;

// Returns the status dialog's job list box; every helper below reads or changes the listing
// through it.
HWND List(HWND status) { return GetDlgItem(status, IDC_LPQLIST); }

// Reads every line of the listing in list order, so a test can compare the whole listing with one
// expected vector.
Lines Items(HWND status) {
  Lines items;
  const HWND list = List(status);
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXTLEN gives the length without the terminator, so one extra byte is reserved for the
    // NUL that LB_GETTEXT writes.
    std::string item(SendMessageA(list, LB_GETTEXTLEN, i, 0) + 1, '\0');
    // LB_GETTEXT returns the number of characters copied, so resizing to it drops the trailing NUL
    // from the string.
    item.resize(SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&item[0])));
    items.push_back(item);
  }
  return items;
}

// A listing has arrived once its first line is selected; a test that waits for
// a refresh deselects the lines first.
bool Listed(HWND status) { return SendMessageA(List(status), LB_GETSEL, 0, 0) > 0; }

// LB_SETSEL takes the select flag in wParam and the line index in lParam; lines stay selected
// together, so two calls select two lines.
void SelectLine(HWND status, int line) { SendMessageA(List(status), LB_SETSEL, TRUE, line); }

// Index -1 makes LB_SETSEL apply to every line, so Listed stays false until a new listing selects
// its first line again.
void DeselectAll(HWND status) { SendMessageA(List(status), LB_SETSEL, FALSE, -1); }

// Waits for the listing (at most a few seconds), runs step, and presses Done.
void WhenListedThenDone(HWND status, std::function<void()> step) {
  // Done is pressed only after step has run, so what step reads comes from the listing that was
  // waited for.
  WhenReady([status] { return Listed(status); },
            [status, step] {
              step();
              DialogAnswerer::Click(status, IDCANCEL);
            });
}

class RemoteStatusTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    // The user name set here is the one sent in removal requests; the scripted server test expects
    // "alice" in the removal command.
    quentaro_.Set("user", "alice");
  }

  // The queue points at the given host and becomes the selected queue, so the remote status
  // command acts on it.
  static void AddQueue(const std::string &host, const char *qname = "lp") {
    ASSERT_EQ(CreateQueue(Queue(qname, host.c_str(), "REMOTE.PRN")), 1);
    SelectQueue(0);
  }

  static void ShowStatus() {
    // The checks after ShowStatus read what the answerer saw, so the answerer's handlers must have
    // been queued before this message is sent.
    SendMessageA(hwnd, WM_COMMAND, IDM_REMOTESTATUS, 0);
    Pump();
  }

  // Keeps Winsock started for the whole test, since every dialog here opens network connections.
  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
  ScopedIniSection ports_{"ports"};
  // The handlers given to Then are used in turn for each dialog that appears, and seen() records
  // the dialogs in that order.
  DialogAnswerer answerer_;
};

// The real server's queues, as Wine sees their spool directories.
class RealServerStatusTest : public RemoteStatusTest {
protected:
  void SetUp() override {
    RemoteStatusTest::SetUp();
    const char *host = std::getenv("ARDENVALE_LPD_HOST");
    const char *spool = std::getenv("ARDENVALE_LPD_SPOOL");
    // Without both variables the test is skipped, not failed, so runs with no LPD server still
    // pass.
    if (host == nullptr || spool == nullptr) GTEST_SKIP() << "this run has no LPD server";
    host_ = host;
    // Wine maps the Unix root to drive Z:, so a spool directory "/spool" is read as "Z:/spool/"
    // here.
    spool_ = std::string("Z:") + spool + "/";
  }

  void TearDown() override {
    // Some tests change the user to mallory or clear it; the jobs were printed as alice, so she
    // must be the one who removes them.
    quentaro_.Set("user", "alice");  // the owner of the jobs printed here
    // Every job recorded by Print is removed again, including jobs a test has already removed; the
    // server's reply is ignored.
    for (const auto &left : printed_) Remove(left.first, std::to_string(left.second));
    RemoteStatusTest::TearDown();
  }

  // The job numbers the queue holds: its tickets are named hfA + number + host.
  std::set<int> Jobs(const char *queue) const {
    std::set<int> jobs;
    WIN32_FIND_DATAA found;
    // Only the hfA files are matched, one for each queued job.
    const HANDLE search = FindFirstFileA((spool_ + queue + "/hfA*").c_str(), &found);
    // A queue with no tickets yields an empty set and no handle to close.
    if (search == INVALID_HANDLE_VALUE) return jobs;
    // Skipping the three letters "hfA" leaves the number, and atoi stops at the first non-digit,
    // so "hfA123localhost" gives 123.
    do jobs.insert(std::atoi(found.cFileName + 3));
    while (FindNextFileA(search, &found));
    FindClose(search);
    return jobs;
  }

  // Prints a small file on the queue as the current user; its job number, or -1.
  int Print(const char *queue) {
    // Snapshot of the jobs already queued, so that the job this call adds can be told apart from
    // them.
    const std::set<int> before = Jobs(queue);
    const std::string path = SpoolPath("JOB.TXT");
    FILE *file = fopen(path.c_str(), "w");
    if (file == nullptr) return -1;
    fputs("a job for the status dialog\n", file);
    fclose(file);
    LPRINFO info{};
    info.structsize = sizeof info;
    info.hwndrequest = window_.hwnd();
    // 'l' is the LPD file type that prints the file as it is.
    info.filetype = 'l';
    snprintf(info.hostname, sizeof info.hostname, "%s", host_.c_str());
    snprintf(info.queuename, sizeof info.queuename, "%s", queue);
    snprintf(info.filename, sizeof info.filename, "%s", path.c_str());
    EXPECT_EQ(LPRSENDFILE(&info), 0u);
    // The first number missing from the snapshot is taken as the new job and recorded so that
    // TearDown removes it; if no new ticket appeared the result is -1.
    for (int job : Jobs(queue))
      if (before.count(job) == 0) {
        printed_.push_back({queue, job});
        return job;
      }
    return -1;
  }

  void Remove(const std::string &queue, const std::string &jobs) {
    // The removal field takes a writable char pointer, so a local copy of the job list is handed
    // over.
    std::string list = jobs;
    char reply[300] = "";
    LPRINFO info{};
    info.structsize = sizeof info;
    info.hwndrequest = window_.hwnd();
    snprintf(info.hostname, sizeof info.hostname, "%s", host_.c_str());
    snprintf(info.queuename, sizeof info.queuename, "%s", queue.c_str());
    info.lpjobstoremove = &list[0];
    // The server's reply or the error text lands in this buffer, and the result is ignored because
    // this is only cleanup.
    info.lperrstring = reply;
    info.lperrstringsize = sizeof reply;
    LPRREMOVEJOB(&info);
  }

  // The job count of LPRng's short listing: "lp@localhost 3 jobs ...".
  static int CountOf(const Lines &listing) {
    // Anything other than one summary line yields -1, which makes the count checks fail instead of
    // reading a job line.
    if (listing.size() != 1) return -1;
    const size_t blank = listing[0].find(' ');
    // For "lp@localhost 3 jobs" the first blank is at index 12, and atoi reads from "3 jobs",
    // giving 3.
    return blank == std::string::npos ? -1 : std::atoi(listing[0].c_str() + blank + 1);
  }

  // The window handed to the library as the request window for each send and removal.
  RequestWindow window_;
  std::string host_;
  std::string spool_;
  // Each printed job as its queue and number, in print order; TearDown removes them all.
  std::vector<std::pair<std::string, int>> printed_;
};

TEST_F(RealServerStatusTest, RemovesExactlyTheJobsEnteredAndListsAnew) {
  AddQueue(host_);
  const int first = Print("lp");
  const int second = Print("lp");
  const int third = Print("lp");
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  ASSERT_GT(third, 0);
  // The count covers every job on the queue, including ones left by other runs, since the server's
  // summary counts them too.
  const size_t queued = Jobs("lp").size();

  Lines before, after;
  std::string offered;
  HWND status = nullptr;
  // First dialog: the status window, whose listing is recorded before Remove is pressed.
  answerer_.Then([&](const SeenDialog &d) {
    status = d.hwnd;
    WhenReady([&] { return Listed(status); },
              [&] {
                before = Items(status);
                DialogAnswerer::Click(status, IDC_REMOVEJOBS);
              });
  });
  // Second dialog: the removal box; what it offers is recorded, then replaced by the first and
  // third jobs, e.g. jobs 41, 42 and 43 give "41 43".
  answerer_.Then([&](const SeenDialog &removal) {
    offered = ControlText(removal.hwnd, IDC_JOBSTOREMOVE);
    SetDlgItemTextA(removal.hwnd, IDC_JOBSTOREMOVE,
                    (std::to_string(first) + " " + std::to_string(third)).c_str());
    DialogAnswerer::Click(removal.hwnd, IDOK);
  });
  // Third dialog: the server's reply box; the listing is deselected before OK so that the wait
  // below ends only on the listing fetched after the removal.
  answerer_.Then([&](const SeenDialog &reply) {
    DeselectAll(status);
    DialogAnswerer::Click(reply.hwnd, IDOK);
    WhenListedThenDone(status, [&] { after = Items(status); });
  });
  ShowStatus();

  const std::vector<SeenDialog> &seen = answerer_.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].caption, "Status of lp@" + host_);
  EXPECT_EQ(CountOf(before), static_cast<int>(queued)) << before[0];
  // LPRng's short listing is one summary line; its first number is the count,
  // and that is what the selected line offers as a job number.
  EXPECT_EQ(offered, std::to_string(queued));
  EXPECT_EQ(seen[1].caption, "Remove print  jobs");
  EXPECT_EQ(seen[2].caption, "LPRM Server Reply");
  // The reply box is owned by the removal dialog, not by the status window.
  EXPECT_EQ(seen[2].owner, seen[1].hwnd);
  EXPECT_EQ(seen[2].icon, nullptr);
  EXPECT_EQ(seen[2].text.rfind("Printer lp@", 0), 0u) << seen[2].text;
  const std::set<int> left = Jobs("lp");
  EXPECT_EQ(left.count(first), 0u);
  EXPECT_EQ(left.count(third), 0u);
  EXPECT_EQ(left.count(second), 1u);
  // Two of the queued jobs are gone, so the summary count drops by exactly 2.
  EXPECT_EQ(CountOf(after), static_cast<int>(queued) - 2);
}

TEST_F(RealServerStatusTest, RefusedRemovalShowsTheServersReply) {
  AddQueue(host_, "strict");
  const int job = Print("strict");
  ASSERT_GT(job, 0);
  // Switching to another user after printing makes the server refuse the removal; the job stays
  // queued.
  quentaro_.Set("user", "mallory");

  answerer_.Then([](const SeenDialog &d) {
    const HWND status = d.hwnd;
    WhenReady([status] { return Listed(status); },
              [status] { DialogAnswerer::Click(status, IDC_REMOVEJOBS); });
  });
  answerer_.Then([job](const SeenDialog &removal) {
    SetDlgItemTextA(removal.hwnd, IDC_JOBSTOREMOVE, std::to_string(job).c_str());
    DialogAnswerer::Click(removal.hwnd, IDOK);
  });
  answerer_.Then([](const SeenDialog &reply) {
    // The handler captures nothing, so the status window is found as the owner of the removal
    // dialog that owns the reply box.
    const HWND status = GetWindow(reply.owner, GW_OWNER);
    DeselectAll(status);
    DialogAnswerer::Click(reply.hwnd, IDOK);
    WhenListedThenDone(status, [] {});
  });
  ShowStatus();

  ASSERT_EQ(answerer_.seen().size(), 3u);
  const SeenDialog &reply = answerer_.seen()[2];
  EXPECT_EQ(reply.caption, "LPRM Server Reply");
  EXPECT_NE(reply.text.find("strict@"), std::string::npos) << reply.text;
  EXPECT_EQ(Jobs("strict").count(job), 1u) << "the server kept the job";
}

TEST_F(RealServerStatusTest, FailedRemovalIsShownAndTheListingRefreshed) {
  AddQueue(host_);
  const int job = Print("lp");
  ASSERT_GT(job, 0);
  // With the user cleared, the removal is not sent; the error box still leads back to a refreshed
  // listing.
  quentaro_.Clear();  // no user name: the library cannot make the request

  bool refreshed = false;
  answerer_.Then([](const SeenDialog &d) {
    const HWND status = d.hwnd;
    WhenReady([status] { return Listed(status); },
              [status] { DialogAnswerer::Click(status, IDC_REMOVEJOBS); });
  });
  answerer_.Then([job](const SeenDialog &removal) {
    SetDlgItemTextA(removal.hwnd, IDC_JOBSTOREMOVE, std::to_string(job).c_str());
    DialogAnswerer::Click(removal.hwnd, IDOK);
  });
  answerer_.Then([&](const SeenDialog &error) {
    const HWND status = GetWindow(error.owner, GW_OWNER);
    DeselectAll(status);
    DialogAnswerer::Click(error.hwnd, IDOK);
    // Listed is already true when step runs, so refreshed records that the refresh finished before
    // Done was pressed.
    WhenListedThenDone(status, [&refreshed, status] { refreshed = Listed(status); });
  });
  ShowStatus();

  ASSERT_EQ(answerer_.seen().size(), 3u);
  const SeenDialog &error = answerer_.seen()[2];
  EXPECT_EQ(error.caption, "Error during LPRM");
  EXPECT_EQ(error.text, "Error: Could not find out user name.");
  EXPECT_EQ(error.owner, answerer_.seen()[1].hwnd);
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(Jobs("lp").count(job), 1u);
}

// A classic listing: a header, then one line per job with its number.
const char kBsdListing[] =
    "Rank   Owner      Job  Files                  Total Size\n"
    "active alice      12   report.txt             1024 bytes\n"
    "1st    bob        15   memo.txt               2048 bytes\n"
    "2nd    alice      7    notes.txt              512 bytes\n";

TEST_F(RemoteStatusTest, SelectedLinesGiveTheirJobNumbers) {
  // The scripted server reads one command line and answers every connection with the BSD listing;
  // the test expects three requests on it.
  FakeLpd lpd("127.0.11.10", FakeLpd::Script().ReadLine().Send(kBsdListing), 3);
  ASSERT_TRUE(lpd.Listening());
  AddQueue("127.0.11.10");

  Lines listing;
  std::string offeredfirst, offeredagain;
  int acceptedaftercancel = -1;
  HWND status = nullptr;
  answerer_.Then([&](const SeenDialog &d) {
    status = d.hwnd;
    WhenReady([&] { return Listed(status); },
              [&] {
                listing = Items(status);
                SelectLine(status, 1);
                SelectLine(status, 3);
                DialogAnswerer::Click(status, IDC_REMOVEJOBS);
              });
  });
  answerer_.Then([&](const SeenDialog &removal) {
    offeredfirst = ControlText(removal.hwnd, IDC_JOBSTOREMOVE);
    // Cancelling the removal box must send nothing; the connection count is read once the dialogs
    // are idle, before Remove is pressed again.
    DialogAnswerer::Click(removal.hwnd, IDCANCEL);
    WhenIdle([&] {
      acceptedaftercancel = lpd.Accepted();
      DialogAnswerer::Click(status, IDC_REMOVEJOBS);
    });
  });
  answerer_.Then([&](const SeenDialog &removal) {
    // The selection survives the cancelled removal, so the second removal box offers the same "12
    // 7".
    offeredagain = ControlText(removal.hwnd, IDC_JOBSTOREMOVE);
    DialogAnswerer::Click(removal.hwnd, IDOK);
  });
  answerer_.Then([&](const SeenDialog &reply) {
    DeselectAll(status);
    DialogAnswerer::Click(reply.hwnd, IDOK);
    WhenListedThenDone(status, [] {});
  });
  ShowStatus();

  EXPECT_EQ(listing, (Lines{"Rank   Owner      Job  Files                  Total Size",
                            "active alice      12   report.txt             1024 bytes",
                            "1st    bob        15   memo.txt               2048 bytes",
                            "2nd    alice      7    notes.txt              512 bytes"}));
  EXPECT_EQ(offeredfirst, "12 7");
  EXPECT_EQ(acceptedaftercancel, 1) << "Cancel sent nothing";
  EXPECT_EQ(offeredagain, "12 7");
  // Byte 3 is the LPD short-listing command for queue lp.
  EXPECT_EQ(lpd.Received(0), "\3lp\n");
  // Byte 5 is the LPD removal command, followed by the queue, the requesting user and the job
  // numbers offered.
  EXPECT_EQ(lpd.Received(1), "\5lp alice 12 7\n");
  EXPECT_EQ(lpd.Received(2), "\3lp\n") << "listed anew after the removal";
  ASSERT_EQ(answerer_.seen().size(), 4u);
  EXPECT_EQ(answerer_.seen()[3].caption, "LPRM Server Reply");
}

// Closes a dialog that should have closed by itself, so that a failing test
// ends; it owns everything it uses, as it may fire after the test.
void CloseIfStillOpen(HWND dialog, std::shared_ptr<bool> stillopen) {
  // The dialog handle and the shared flag are captured by value, so the callback stays valid if it
  // fires after the test's locals are gone.
  WhenIdle(
      [dialog, stillopen] {
        // A window that no longer exists closed by itself, which is the expected outcome, and the
        // flag stays false.
        if (!IsWindow(dialog)) return;
        *stillopen = true;
        DialogAnswerer::Click(dialog, IDCANCEL);
      },
      10000);
}

TEST_F(RemoteStatusTest, NothingListeningShowsTheErrorAndCloses) {
  // Nothing listens on this address, so the listing fails and its error box appears.
  AddQueue("127.0.0.3");
  auto stillopen = std::make_shared<bool>(false);
  answerer_.Then([stillopen](const SeenDialog &d) { CloseIfStillOpen(d.hwnd, stillopen); });
  ShowStatus();

  EXPECT_FALSE(*stillopen);
  ASSERT_EQ(answerer_.seen().size(), 2u);
  EXPECT_EQ(answerer_.seen()[0].caption, "Status of lp@127.0.0.3");
  const SeenDialog &error = answerer_.seen()[1];
  EXPECT_EQ(error.caption, "Error during LPQ");
  EXPECT_EQ(error.text, "Error: Requested service not supported by server.");
  // The error box is owned by the status window, which then closes itself; stillopen shows whether
  // it had to be closed instead.
  EXPECT_EQ(error.owner, answerer_.seen()[0].hwnd);
}

TEST_F(RemoteStatusTest, RefreshWithTheServerGoneShowsTheErrorAndCloses) {
  // Held in a unique_ptr so the server can be destroyed in the middle of the test, before the
  // refresh.
  std::unique_ptr<FakeLpd> lpd(
      new FakeLpd("127.0.11.11", FakeLpd::Script().ReadLine().Send("lp is ready\n")));
  ASSERT_TRUE(lpd->Listening());
  AddQueue("127.0.11.11");
  auto stillopen = std::make_shared<bool>(false);
  Lines listing;
  answerer_.Then([&](const SeenDialog &d) {
    const HWND status = d.hwnd;
    CloseIfStillOpen(status, stillopen);
    WhenReady([status] { return Listed(status); },
              [&, status] {
                listing = Items(status);
                // With the server gone, the refresh connection fails and gives the same error as a
                // host where nothing listens.
                lpd.reset();
                DialogAnswerer::Click(status, IDC_REFRESH);
              });
  });
  ShowStatus();

  EXPECT_FALSE(*stillopen);
  EXPECT_EQ(listing, Lines{"lp is ready"});
  ASSERT_EQ(answerer_.seen().size(), 2u);
  EXPECT_EQ(answerer_.seen()[1].caption, "Error during LPQ");
  EXPECT_EQ(answerer_.seen()[1].text, "Error: Requested service not supported by server.");
}

TEST_F(RemoteStatusTest, HostTooLongForARequestIsNotAsked) {
  // 32 characters, one more than the 31 a request can carry.
  const std::string host(32, 'h');
  AddQueue(host);
  ShowStatus();

  // The host is checked before any dialog opens, so the only box is the message owned by the main
  // window.
  ASSERT_EQ(answerer_.seen().size(), 1u) << "no status dialog";
  const SeenDialog &box = answerer_.seen()[0];
  EXPECT_EQ(box.caption, "Ardenvale");
  EXPECT_EQ(box.owner, hwnd);
  EXPECT_EQ(box.text, "The remote host name " + host +
                          " is too long: a request carries at most 31 characters of it. Please "
                          "shorten it in the queue definition.");
}

TEST_F(RemoteStatusTest, RefreshWhileTheListingRunsStartsNoSecondRequest) {
  // The server takes the command and then waits: the listing never ends.
  FakeLpd lpd("127.0.11.12", FakeLpd::Script().ReadLine().ReadToEnd(), 2);
  ASSERT_TRUE(lpd.Listening());
  AddQueue("127.0.11.12");
  auto stillopen = std::make_shared<bool>(false);
  int accepted = -1;
  answerer_.Then([&](const SeenDialog &d) {
    const HWND status = d.hwnd;
    CloseIfStillOpen(status, stillopen);
    // Refresh is pressed only once the server has accepted the first listing's connection, so a
    // listing is running when it is pressed.
    WhenReady([&] { return lpd.Accepted() == 1; },
              [&, status] {
                DialogAnswerer::Click(status, IDC_REFRESH);
                WhenIdle(
                    [&, status] {
                      // A count still at 1 shows the refresh opened no second connection;
                      // LPRCANCEL then ends the running listing, which gives the one cancelled
                      // error box.
                      accepted = lpd.Accepted();
                      LPRCANCEL(status);
                    },
                    300);
              });
  });
  ShowStatus();

  EXPECT_FALSE(*stillopen);
  EXPECT_EQ(accepted, 1);
  ASSERT_EQ(answerer_.seen().size(), 2u) << "one error box, for the cancelled listing";
  EXPECT_EQ(answerer_.seen()[1].caption, "Error during LPQ");
  EXPECT_EQ(answerer_.seen()[1].text, "Error: Request was cancelled.");
}

TEST_F(RemoteStatusTest, ClosingTheDialogOverASilentServerCancelsItsListing) {
  // The server takes the command and never answers.
  FakeLpd lpd("127.0.11.13", FakeLpd::Script().ReadLine().ReadToEnd(), 2);
  ASSERT_TRUE(lpd.Listening());
  AddQueue("127.0.11.13");
  auto stillopen = std::make_shared<bool>(false);
  answerer_.Then([&](const SeenDialog &d) {
    const HWND status = d.hwnd;
    CloseIfStillOpen(status, stillopen);
    // OK is pressed while the server still holds the listing open without answering.
    WhenReady([&] { return lpd.Accepted() == 1; },
              [status] { DialogAnswerer::Click(status, IDOK); });
  });
  const DWORD start = GetTickCount();
  ShowStatus();
  // The unsigned subtraction of tick counts stays correct across a wrap of GetTickCount; closing
  // must not wait for the silent server.
  EXPECT_LT(GetTickCount() - start, 10000u);
  EXPECT_FALSE(*stillopen);
  ASSERT_EQ(answerer_.seen().size(), 1u) << "no error box for a listing the user closed";
}

}  // namespace
