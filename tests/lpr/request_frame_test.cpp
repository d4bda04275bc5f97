// The request frame of VORN.DLL through its exports, bound by ordinal: which
// records are refused before anything happens, what a request reports to its
// window, one request per thread and window, at most 256 at once, cancellation.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "winsock_env.h"
#include "fake_lpd.h"
#include "vorn.h"

namespace {

// Message number put in every record from Record; Proc logs each message of this number, with its
// wParam and lParam, into codes and values.
constexpr UINT kNotify = WM_APP + 5;
constexpr const char *kNoHost = "nosuchhost.invalid";  // fails at once in the test network
constexpr const char *kServerHost = "127.0.0.11";      // where this test's FakeLpd listens
constexpr UINT kTrigger = WM_APP + 1;                   // runs a test's step inside a request

// Chooses which of the three request exports Request calls.
enum class Kind { Send, Query, Remove };

// Passes the record, or null, to the export for `kind`; the final return is reached only by a
// value outside the three enumerators.
DWORD Request(Kind kind, LPRINFO *record) {
  switch (kind) {
    case Kind::Send: return LPRSENDFILE(record);
    case Kind::Query: return LPRQUERY(record);
    case Kind::Remove: return LPRREMOVEJOB(record);
  }
  return ~0u;
}

// Builds the DWORD a request or LPRCANCEL returns: error in the low word, param in the high word,
// so Rc(LPRERR_TOOMANY, 256) carries the limit 256 above the error.
DWORD Rc(WORD error, WORD param = 0) { return MAKELONG(error, param); }

// A request's last notify message is one of these two codes, so the tests read codes.back() as the
// outcome.
bool IsFinal(WPARAM code) { return code == LPRNOTIFY_DONE || code == LPRNOTIFY_FAILED; }

// A window that starts requests. It records the notify messages it gets and
// hands each of them, its timers, its WM_APP messages and WM_NULL (what a
// notify message numbered 0 would be) to `onmessage`.
class Requester {
public:
  // The lambda's static runs once, so the window class is registered once even when 256 threads
  // build a Requester; `this` goes in as the create parameter so Proc can find the object.
  Requester() {
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "VornRequester";
      return RegisterClassA(&wc);
    }();
    // A message-only window that never draws: under Wine a thread with a
    // top-level window or a device context opens a display connection of its
    // own, and the 256 threads of one test would exceed the display's clients.
    hwnd_ = CreateWindowExA(0, MAKEINTATOM(atom), "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                            GetModuleHandleA(nullptr), this);
  }
  ~Requester() { DestroyWindow(hwnd_); }
  Requester(const Requester &) = delete;
  Requester &operator=(const Requester &) = delete;

  HWND hwnd() const { return hwnd_; }

  // A valid record of this window for a request of that kind to kNoHost.
  LPRINFO Record(Kind kind) {
    // Zero-initialised, so fields not set below (filetype, copies, regnum, msghandler) are 0
    // unless a test's change sets them.
    LPRINFO r{};
    // The full size; tests shrink structsize to cut the record short and check that later fields
    // are then ignored.
    r.structsize = sizeof r;
    r.hwndrequest = hwnd_;
    r.hwndresult = hwnd_;  // a query to kNoHost never reaches its listing
    r.notifymsg = kNotify;
    r.flags = kind == Kind::Query ? LPQ_LISTBOX : 0;
    std::strcpy(r.hostname, kNoHost);
    std::strcpy(r.queuename, "lp");
    std::strcpy(r.filename, "C:\\SPOOL\\JOB.PRN");
    // Marker text: a refused request must leave it, an accepted one empties it, so comparing
    // against "keep" shows whether the library wrote to the buffer.
    std::strcpy(errtext, "keep");
    r.lperrstring = errtext;
    r.lperrstringsize = sizeof errtext;
    r.lpjobstoremove = const_cast<char *>("");
    return r;
  }

  // The record lives only for this call; the tests read codes right after it returns, so the
  // request has run to its end by then.
  DWORD Start(Kind kind) {
    LPRINFO r = Record(kind);
    return Request(kind, &r);
  }

  // Runs `action` inside the final notify message of this window's requests.
  void OnFinal(std::function<void()> action) {
    // Replaces any earlier handler; the action runs while the request is still inside its final
    // notify message.
    onmessage = [action](UINT msg, WPARAM code, LPARAM) {
      if (msg == kNotify && IsFinal(code)) action();
    };
  }

  std::vector<WPARAM> codes;  // wParam of each notify message, in order
  std::vector<LPARAM> values; // and its lParam
  std::function<void(UINT, WPARAM, LPARAM)> onmessage;
  // Server-text buffer; Record hands the library its address and its 300-byte size.
  char errtext[300];

private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE arrives before any message this class acts on; storing the Requester pointer
    // here lets later messages find the object.
    if (msg == WM_NCCREATE) {
      auto *create = reinterpret_cast<CREATESTRUCTA *>(lparam);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<Requester *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE see no pointer and go to DefWindowProc; kNotify also lies
    // in the WM_APP range, and WM_NULL is let through so a notify numbered 0 would reach
    // onmessage.
    if (self != nullptr && (msg == kNotify || msg == WM_NULL || msg == WM_TIMER || msg >= WM_APP)) {
      // Only notify messages are logged; timers, WM_APP messages and WM_NULL reach only onmessage.
      if (msg == kNotify) {
        self->codes.push_back(wparam);
        self->values.push_back(lparam);
      }
      if (self->onmessage) self->onmessage(msg, wparam, lparam);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
  }

  HWND hwnd_;
};

// ---- records refused before anything happens ----

struct Refusal {
  const char *name;
  Kind kind;
  // Turns the valid record from Record into the bad one of this case.
  std::function<void(LPRINFO &)> change;
  WORD error;
};

// A refusal must return the error with 0 in the high word, leave the caller's record and text
// buffer as they were, send no notify and leave no registration. Where two faults are combined,
// the window check wins. A structsize cut at flags reads flags as 0 (no result type), and one cut
// at hwndresult reads that window as missing.
TEST(RequestFrame, RefusesBadRecordsBeforeAnythingHappens) {
  const Refusal cases[] = {
      {"send without window", Kind::Send, [](LPRINFO &r) { r.hwndrequest = nullptr; }, LPRERR_BADWINDOW},
      {"send, upper-case file type", Kind::Send, [](LPRINFO &r) { r.filetype = 'F'; }, LPRERR_FILETYPE},
      {"send, unknown file type", Kind::Send, [](LPRINFO &r) { r.filetype = 'x'; }, LPRERR_FILETYPE},
      {"send, 8-bit file type", Kind::Send, [](LPRINFO &r) { r.filetype = '\xF6'; }, LPRERR_FILETYPE},
      {"send, window checked before file type", Kind::Send,
       [](LPRINFO &r) { r.hwndrequest = nullptr; r.filetype = 'F'; }, LPRERR_BADWINDOW},
      {"send, structsize 0", Kind::Send, [](LPRINFO &r) { r.structsize = 0; }, LPRERR_BADWINDOW},
      {"send, structsize below 0", Kind::Send, [](LPRINFO &r) { r.structsize = -1; }, LPRERR_BADWINDOW},
      {"query without window", Kind::Query, [](LPRINFO &r) { r.hwndrequest = nullptr; }, LPRERR_BADWINDOW},
      {"query without result window", Kind::Query, [](LPRINFO &r) { r.hwndresult = nullptr; }, LPRERR_BADWINDOW},
      {"query without result type", Kind::Query, [](LPRINFO &r) { r.flags = 0; }, LPRERR_NORESULTTYPE},
      {"query, long listing alone", Kind::Query, [](LPRINFO &r) { r.flags = LPQ_LONG; }, LPRERR_NORESULTTYPE},
      {"query, windows checked before type", Kind::Query,
       [](LPRINFO &r) { r.hwndresult = nullptr; r.flags = 0; }, LPRERR_BADWINDOW},
      {"query, record ends before flags", Kind::Query,
       [](LPRINFO &r) { r.structsize = offsetof(LPRINFO, flags); }, LPRERR_NORESULTTYPE},
      {"query, record ends before result window", Kind::Query,
       [](LPRINFO &r) { r.structsize = offsetof(LPRINFO, hwndresult); }, LPRERR_BADWINDOW},
      {"remove without window", Kind::Remove, [](LPRINFO &r) { r.hwndrequest = nullptr; }, LPRERR_BADWINDOW},
      {"remove, structsize 0", Kind::Remove, [](LPRINFO &r) { r.structsize = 0; }, LPRERR_BADWINDOW},
  };
  // One window serves all cases; codes is cleared per case, so only that case's messages are
  // checked.
  Requester window;
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.name);
    window.codes.clear();
    LPRINFO record = window.Record(c.kind);
    c.change(record);
    const LPRINFO before = record;
    EXPECT_EQ(Rc(c.error), Request(c.kind, &record));
    // The library must not write back into the caller's record, even when it refuses it.
    EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record));
    EXPECT_STREQ("keep", window.errtext);
    EXPECT_TRUE(window.codes.empty());
    // NOTREGISTERED here shows no request entry for this window outlives the refusal.
    EXPECT_EQ(Rc(LPRERR_NOTREGISTERED), LPRCANCEL(window.hwnd()));
  }
}

// A null record is refused like a record without a window, for each of the three kinds.
TEST(RequestFrame, NullRecordReadsAsEmpty) {
  for (Kind kind : {Kind::Send, Kind::Query, Kind::Remove})
    EXPECT_EQ(Rc(LPRERR_BADWINDOW), Request(kind, nullptr));
}

// ---- records that run ----

struct Accepted {
  const char *name;
  Kind kind;
  std::function<void(LPRINFO &)> change;
  const char *errtext;  // the caller's server-text buffer afterwards
};

// An accepted record may fail later, for kNoHost fails to resolve, but its result is never one of
// the refusal errors. It must end with DONE for result 0 and FAILED otherwise, with lParam 0, and
// leave the caller's record unchanged. A record cut before file type is not refused for its 'F'
// and leaves the text buffer at "keep", so fields past structsize are not used.
TEST(RequestFrame, RunsAcceptedRecordsOnItsOwnCopy) {
  std::vector<Accepted> cases = {
      {"send, file type 0 and copies 0", Kind::Send, [](LPRINFO &) {}, ""},
      {"send, record larger than known", Kind::Send, [](LPRINFO &r) { r.structsize = 32767; }, ""},
      {"send, record ends before file type", Kind::Send,
       [](LPRINFO &r) { r.filetype = 'F'; r.structsize = offsetof(LPRINFO, filetype); }, "keep"},
      {"query, edit control", Kind::Query, [](LPRINFO &r) { r.flags = LPQ_EDIT; }, ""},
      {"query, list box, long", Kind::Query, [](LPRINFO &r) { r.flags = LPQ_LISTBOX | LPQ_LONG; }, ""},
      {"query, both result types", Kind::Query, [](LPRINFO &r) { r.flags = LPQ_EDIT | LPQ_LISTBOX; }, ""},
      {"remove, regnum ignored", Kind::Remove, [](LPRINFO &r) { r.regnum = 1234; }, ""},
  };
  // Adds one case for each of the twelve lower-case print-command letters, each with three copies.
  for (const char *type = "cdfgklnoprtv"; *type; ++type) {
    const char letter = *type;
    cases.push_back({"send, each print command", Kind::Send,
                     [letter](LPRINFO &r) { r.filetype = letter; r.copies = 3; }, ""});
  }
  Requester window;
  for (const Accepted &c : cases) {
    SCOPED_TRACE(c.name);
    window.codes.clear();
    LPRINFO record = window.Record(c.kind);
    c.change(record);
    const LPRINFO before = record;
    // The result is checked by its low word only, since any failure here may carry a parameter.
    const DWORD result = Request(c.kind, &record);
    for (WORD refusal : {LPRERR_BADWINDOW, LPRERR_NORESULTTYPE, LPRERR_FILETYPE, LPRERR_TOOMANY,
                         LPRERR_BUSY})
      EXPECT_NE(refusal, LPRERRNUM(result));
    EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record)) << "defaults reached the caller";
    EXPECT_STREQ(c.errtext, window.errtext);
    ASSERT_FALSE(window.codes.empty());
    EXPECT_EQ(result == 0 ? LPRNOTIFY_DONE : LPRNOTIFY_FAILED, window.codes.back());
    EXPECT_EQ(0, window.values.back());
    EXPECT_EQ(Rc(LPRERR_NOTREGISTERED), LPRCANCEL(window.hwnd()));
  }
}

// lperrstringsize decides what is written: -5 and 0 leave the buffer untouched; 1, 2 and 300 put
// only a terminating zero in the first byte, so "ZZZZ" becomes "\0ZZZ".
TEST(RequestFrame, EmptiesOnlyWhatTheBufferSizeAllows) {
  const struct {
    SHORT size;
    const char *after;  // the first 4 bytes afterwards
  } cases[] = {{-5, "ZZZZ"}, {0, "ZZZZ"}, {1, "\0ZZZ"}, {2, "\0ZZZ"}, {300, "\0ZZZ"}};
  Requester window;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    LPRINFO record = window.Record(Kind::Remove);
    // Five bytes, so the marker is terminated as well.
    std::memcpy(window.errtext, "ZZZZ", 5);
    record.lperrstringsize = c.size;
    Request(Kind::Remove, &record);
    EXPECT_EQ(0, std::memcmp(c.after, window.errtext, 4));
  }
}

TEST(RequestFrame, SendsNoNotifyMessageWithoutAMessageNumber) {
  Requester window;
  std::vector<UINT> seen;
  // Logs every message Proc forwards, WM_NULL included, so an empty log means nothing at all was
  // posted.
  window.onmessage = [&seen](UINT msg, WPARAM, LPARAM) { seen.push_back(msg); };
  LPRINFO record = window.Record(Kind::Remove);
  record.notifymsg = 0;
  Request(Kind::Remove, &record);
  EXPECT_TRUE(seen.empty());
}

// ---- one request per thread and window ----

TEST(RequestFrame, RefusesASecondRequestOfTheSameWindow) {
  Requester window;
  Requester other;
  DWORD same = 0;
  DWORD another = 0;
  std::string sameerrtext;
  // Inside the final notify of a removal, a second query of the same window is refused with BUSY,
  // empties the text buffer and sends no message. A request of another window on the same thread
  // still runs to its end.
  window.OnFinal([&] {
    const size_t before = window.codes.size();
    LPRINFO record = window.Record(Kind::Query);
    std::strcpy(window.errtext, "keep");
    same = LPRQUERY(&record);
    sameerrtext = window.errtext;
    EXPECT_EQ(before, window.codes.size()) << "a refused request sent a notify message";
    another = other.Start(Kind::Send);
  });
  window.Start(Kind::Remove);
  EXPECT_EQ(Rc(LPRERR_BUSY), same);
  EXPECT_EQ("", sameerrtext);
  EXPECT_NE(LPRERR_BUSY, LPRERRNUM(another));
  ASSERT_FALSE(other.codes.empty());
  EXPECT_TRUE(IsFinal(other.codes.back()));
}

TEST(RequestFrame, AllowsAtMost256RequestsAtOnce) {
  // 256 threads each hold a request open inside its final notify message, until
  // the 257th request has been tried.
  struct Holders {
    // Counts holders that have reached their final notify; the maximum count of 256 matches the
    // thread count.
    HANDLE inside = CreateSemaphoreA(nullptr, 0, 256, nullptr);
    // Manual-reset, so a single SetEvent frees all 256 waiting holders.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    LONG finals = 0;
  } holders;
  // Each thread makes its own window and blocks inside its final notify, so its entry stays taken
  // until release.
  auto hold = [](LPVOID param) -> DWORD {
    Holders &h = *static_cast<Holders *>(param);
    Requester window;
    window.OnFinal([&h] {
      InterlockedIncrement(&h.finals);
      ReleaseSemaphore(h.inside, 1, nullptr);
      WaitForSingleObject(h.release, INFINITE);
    });
    window.Start(Kind::Remove);
    return 0;
  };
  std::vector<HANDLE> threads;
  for (int i = 0; i < 256; ++i)
    threads.push_back(CreateThread(nullptr, 256 << 10, hold, &holders, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  // After 256 waits every holder is inside its final notify, so all 256 entries are in use.
  for (int i = 0; i < 256; ++i) WaitForSingleObject(holders.inside, INFINITE);

  Requester last;
  // The 257th request is refused with TOOMANY and the limit 256 in the high word, sends no notify,
  // and still empties its text buffer.
  EXPECT_EQ(Rc(LPRERR_TOOMANY, 256), last.Start(Kind::Remove));
  EXPECT_TRUE(last.codes.empty());
  EXPECT_STREQ("", last.errtext);

  SetEvent(holders.release);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(holders.inside);
  CloseHandle(holders.release);
  // Each holder reached its final notify exactly once.
  EXPECT_EQ(256, holders.finals);
  // With the holders gone, a new request is accepted and runs to its end.
  last.Start(Kind::Remove);
  ASSERT_FALSE(last.codes.empty()) << "entries were not released";
  EXPECT_TRUE(IsFinal(last.codes.back()));
}

// ---- cancellation ----

TEST(RequestFrame, CancelFromTheFinalNotifyStillCancels) {
  Requester window;
  std::vector<DWORD> cancels;
  DWORD fromotherthread = 0;
  // Inside the final notify of a failing query, the first cancel succeeds and the second reports
  // ALREADYCANCELLED. A cancel from another thread finds no registration, and the request's result
  // turns into CANCELLED.
  window.OnFinal([&] {
    cancels.push_back(LPRCANCEL(window.hwnd()));
    cancels.push_back(LPRCANCEL(window.hwnd()));
    // A capture-less lambda converts to a thread routine; the thread's exit code carries
    // LPRCANCEL's result back.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID param) -> DWORD { return LPRCANCEL(static_cast<HWND>(param)); },
        window.hwnd(), 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &fromotherthread);
    CloseHandle(thread);
  });
  EXPECT_EQ(Rc(LPRERR_CANCELLED), window.Start(Kind::Query));
  EXPECT_EQ((std::vector<DWORD>{0, Rc(LPRERR_ALREADYCANCELLED)}), cancels);
  EXPECT_EQ(Rc(LPRERR_NOTREGISTERED), fromotherthread);
  // Once the request has returned, the window has no registration left.
  EXPECT_EQ(Rc(LPRERR_NOTREGISTERED), LPRCANCEL(window.hwnd()));
}

TEST(RequestFrame, CancelFromTheFinalNotifyOfASuccessUndoesNothing) {
  // Reads the status command and closes: an empty listing, result 0. A stop
  // that comes after the last step leaves the success as it is.
  FakeLpd lpd(kServerHost, FakeLpd::Script().ReadLine(), 2);
  ASSERT_TRUE(lpd.Listening());
  // The same query with and without a cancel in its final notify: in both the result stays 0, the
  // cancel itself returns 0, and the last code stays DONE.
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
    Requester window;
    DWORD cancelled = 0;
    window.OnFinal([&] {
      if (cancel) cancelled = LPRCANCEL(window.hwnd());
    });
    LPRINFO record = window.Record(Kind::Query);
    std::strcpy(record.hostname, kServerHost);
    EXPECT_EQ(0u, LPRQUERY(&record));
    EXPECT_EQ(0u, cancelled);
    ASSERT_FALSE(window.codes.empty());
    EXPECT_EQ(LPRNOTIFY_DONE, window.codes.back());
  }
}

// ---- while a request waits for its server ----

class WaitingRequest : public testing::Test {
protected:
  // Starts a query of `window` that waits for a listing that never comes;
  // `step` runs in the window once the request has begun to pump its messages.
  DWORD Query(std::function<void()> step, LPRMSGHANDLER msghandler = nullptr) {
    // On the RESOLVING notify a kTrigger is only posted, so `step` runs later from the request's
    // own message pump, not inside the notify.
    window.onmessage = [this, step](UINT msg, WPARAM code, LPARAM) {
      if (msg == kNotify && code == LPRNOTIFY_RESOLVING) PostMessageA(window.hwnd(), kTrigger, 0, 0);
      if (msg == kTrigger) step();
    };
    LPRINFO record = window.Record(Kind::Query);
    std::strcpy(record.hostname, kServerHost);
    record.msghandler = msghandler;
    return LPRQUERY(&record);
  }

  void SetUp() override { ASSERT_TRUE(lpd.Listening()); }

  // Reads the command and then reads until the client closes, sending no listing, so the query
  // waits until it is cancelled.
  FakeLpd lpd{kServerHost, FakeLpd::Script().ReadLine().ReadToEnd()};
  Requester window;
};

// While the query waits, the same window is BUSY and another window's removal runs to its end
// nested in the pump. Cancelling twice gives 0, then ALREADYCANCELLED, and the query ends FAILED
// with result CANCELLED.
TEST_F(WaitingRequest, OneRequestPerWindowAndCancelTwice) {
  Requester other;
  std::vector<DWORD> results;
  const DWORD result = Query([&] {
    results.push_back(window.Start(Kind::Remove));
    results.push_back(other.Start(Kind::Remove));
    results.push_back(LPRCANCEL(window.hwnd()));
    results.push_back(LPRCANCEL(window.hwnd()));
  });
  EXPECT_EQ(Rc(LPRERR_CANCELLED), result);
  ASSERT_EQ(4u, results.size());
  EXPECT_EQ(Rc(LPRERR_BUSY), results[0]);
  EXPECT_NE(LPRERR_BUSY, LPRERRNUM(results[1]));
  ASSERT_FALSE(other.codes.empty());
  EXPECT_TRUE(IsFinal(other.codes.back()));
  EXPECT_EQ(0u, results[2]);
  EXPECT_EQ(Rc(LPRERR_ALREADYCANCELLED), results[3]);
  EXPECT_EQ(LPRNOTIFY_FAILED, window.codes.back());
}

// Global because Handler is a plain function pointer with no context of its own.
std::vector<UINT> handled;

// Logs each message the waiting request pumps and cancels the request when kTrigger comes by; with
// a handler set, kTrigger is not dispatched to the window.
SHORT WINAPI Handler(MSG *msg) {
  handled.push_back(msg->message);
  if (msg->message == kTrigger) LPRCANCEL(msg->hwnd);
  return 0;
}

TEST_F(WaitingRequest, MessageHandlerTakesThePumpedMessages) {
  handled.clear();
  bool windowgottrigger = false;
  EXPECT_EQ(Rc(LPRERR_CANCELLED), Query([&] { windowgottrigger = true; }, Handler));
  EXPECT_FALSE(windowgottrigger);
  EXPECT_NE(handled.end(), std::find(handled.begin(), handled.end(), kTrigger));
}

TEST_F(WaitingRequest, QuitMessageOutlivesTheRequest) {
  bool quitstillqueued = true;
  // On RESOLVING a WM_QUIT with code 7 is posted and a 50 ms timer set; when the timer fires, it
  // looks whether WM_QUIT is still queued and then cancels the request.
  window.onmessage = [&](UINT msg, WPARAM code, LPARAM) {
    if (msg == kNotify && code == LPRNOTIFY_RESOLVING) {
      PostQuitMessage(7);
      SetTimer(window.hwnd(), 1, 50, nullptr);
    }
    if (msg == WM_TIMER) {
      KillTimer(window.hwnd(), 1);
      MSG quit;
      quitstillqueued = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
      LPRCANCEL(window.hwnd());
    }
  };
  LPRINFO record = window.Record(Kind::Query);
  std::strcpy(record.hostname, kServerHost);
  EXPECT_EQ(Rc(LPRERR_CANCELLED), LPRQUERY(&record));
  // The request's pump took WM_QUIT off the queue while it waited.
  EXPECT_FALSE(quitstillqueued) << "the request did not pump the quit message";
  MSG quit;
  // After the request returns, WM_QUIT is in the queue again, still carrying its exit code 7.
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(7u, quit.wParam);
}

TEST(RequestFrame, CancelWithoutARequest) {
  Requester idle;
  // Neither a window without a request nor a null window has a registration.
  EXPECT_EQ(Rc(LPRERR_NOTREGISTERED), LPRCANCEL(idle.hwnd()));
  EXPECT_EQ(Rc(LPRERR_NOTREGISTERED), LPRCANCEL(nullptr));
}

// ---- the library itself ----

TEST(Library, VersionBytes) {
  // LPRVERSION returns a pointer to four version bytes, expected to read 1, 0, 0, 255.
  const BYTE *v = LPRVERSION();
  ASSERT_NE(nullptr, v);
  EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 255}), std::vector<BYTE>(v, v + 4));
}

TEST(Library, VersionResource) {
  HMODULE dll = GetModuleHandleA("VORN.DLL");
  ASSERT_NE(nullptr, dll);
  char path[MAX_PATH];
  GetModuleFileNameA(dll, path, sizeof path);
  DWORD ignored;
  // Zero size means the DLL has no version resource; the empty vector then fails the assertion
  // below.
  std::vector<char> info(GetFileVersionInfoSizeA(path, &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, info.size(), info.data()));
  VS_FIXEDFILEINFO *fixed;
  UINT size;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &size));
  // The high word holds the first part and the low word the second, so 1.0 here and 0.255 below
  // make 1.0.0.255.
  EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionMS);
  EXPECT_EQ(MAKELONG(255, 0), fixed->dwFileVersionLS);
  char *text;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\FileVersion",
                             reinterpret_cast<void **>(&text), &size));
  EXPECT_STREQ("1.00", text);
}

}  // namespace
