// The connection to the print server, seen through LPRSENDFILE: host lookup,
// the reserved-port walk, connect failures, acknowledgements and their texts,
// cancellation, and how the connection is closed.
#include <gtest/gtest.h>

#include <vector>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "lpr_test_util.h"
#include "request_window.h"
#include "vorn.h"

namespace {

constexpr int kProgram = 1;  // second octet of this program's server addresses
constexpr char kNothingListens[] = "127.0.1.9";
constexpr WORD kAnyParam = 0xFFFF;

class ConnectionTest : public ::testing::Test {
protected:
  ConnectionTest() { quentaro_.Set("user", "alice"); }

  LPRINFO Request(const std::string &host) { return PrintRequest(window_.hwnd(), host, file_.path()); }
  void CancelRequest() { cancelresult_ = LPRCANCEL(window_.hwnd()); }

  WinsockSession winsock_;
  ScopedIniSection quentaro_{"Quentaro"};
  RequestWindow window_;
  TestFile file_{"C:\\vorn_connection.txt", "hello\n"};
  DWORD cancelresult_ = ~0u;
};

void ExpectResult(DWORD result, WORD error, WORD param) {
  EXPECT_EQ(LPRERRNUM(result), error);
  if (param == kAnyParam)
    EXPECT_NE(LPRERRPARAM(result), 0);
  else
    EXPECT_EQ(LPRERRPARAM(result), param);
}

struct ConnectFailure {
  const char *what;
  std::string host;
  WORD error;
  WORD param;
  std::vector<WPARAM> notifies;
};

TEST_F(ConnectionTest, ConnectFailures) {
  const ConnectFailure cases[] = {
      {"unknown host name", "no-such-host.invalid", LPRERR_RESOLVE, kAnyParam, {1, 999}},
      {"nothing listens on port 515", kNothingListens, LPRERR_NOSERVICE, 0, {1, 2, 999}},
  };
  for (const ConnectFailure &c : cases) {
    SCOPED_TRACE(c.what);
    RequestWindow window;
    LPRINFO info = PrintRequest(window.hwnd(), c.host, file_.path());
    ExpectResult(LPRSENDFILE(&info), c.error, c.param);
    EXPECT_EQ(window.Codes(), c.notifies);
  }
}

// A server whose backlog is full never completes the handshake: after 30 s of
// waiting the request fails with "timed out".
TEST_F(ConnectionTest, ServerThatNeverAcceptsTimesOut) {
  const std::string address = NextServerAddress(kProgram);
  StalledLpd lpd(address.c_str());
  ASSERT_TRUE(lpd.Stalled());
  LPRINFO info = Request(address);
  ExpectResult(LPRSENDFILE(&info), LPRERR_CONNECT, WSAETIMEDOUT);
}

// Ports held by other sockets are skipped, highest first.
TEST_F(ConnectionTest, ConnectsFromHighestFreeReservedPort) {
  std::vector<SOCKET> held = {HoldPort(1023), HoldPort(1022)};
  for (SOCKET s : held) ASSERT_NE(s, INVALID_SOCKET);
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  LPRINFO info = Request(address);
  EXPECT_EQ(LPRSENDFILE(&info), 0u);
  EXPECT_EQ(lpd.ClientPort(), 1021);
  for (SOCKET s : held) closesocket(s);
}

TEST_F(ConnectionTest, AllReservedPortsInUse) {
  std::vector<SOCKET> held;
  for (int port = 1023; port >= 513; --port) {
    SOCKET s = HoldPort(port);
    if (s != INVALID_SOCKET)
      held.push_back(s);
    else
      ASSERT_EQ(WSAGetLastError(), WSAEADDRINUSE) << port;  // port 515: the servers'
  }
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  LPRINFO info = Request(address);
  ExpectResult(LPRSENDFILE(&info), LPRERR_NOPORTS, WSAEADDRINUSE);
  EXPECT_EQ(lpd.Accepted(), 0);
  for (SOCKET s : held) closesocket(s);
}

// The first job's connection may still linger with the server when the next
// job starts at once: the jobs all go through all the same.
TEST_F(ConnectionTest, JobsBackToBackToOneServer) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob(), 3);
  ASSERT_TRUE(lpd.Listening());
  for (int i = 0; i < 3; ++i) {
    LPRINFO info = Request(address);
    EXPECT_EQ(LPRSENDFILE(&info), 0u) << "job " << i;
    EXPECT_NE(lpd.ClientPort(i), 0);
  }
}

struct ReplyCase {
  const char *what;
  FakeLpd::Script script;
  int buffersize;  // -1: no buffer
  WORD param;
  std::string text;  // the buffer's text afterwards
};

// How the acknowledgement of the first command (the queue) is read; a refusal's
// text lands in the caller's buffer behind the refusing byte, within its size.
TEST_F(ConnectionTest, Acknowledgements) {
  const ReplyCase cases[] = {
      {"refused with a text", FakeLpd::Script().ReadLine().Send("\1no such queue\n"), 300, 1,
       "\1no such queue\n"},
      {"refused, no buffer", FakeLpd::Script().ReadLine().Send("\1no such queue\n"), -1, 1, ""},
      {"refused, buffer of 2", FakeLpd::Script().ReadLine().Send("\7text\n"), 2, 7, "\7"},
      {"refused, buffer of 1", FakeLpd::Script().ReadLine().Send("\7text\n"), 1, 7, ""},
      {"closed before the acknowledgement", FakeLpd::Script().ReadLine().Close(), 300, 0, ""},
      {"reset before the acknowledgement", FakeLpd::Script().ReadLine().Reset(), 300,
       WSAECONNRESET, ""},
  };
  for (const ReplyCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), c.script);
    ASSERT_TRUE(lpd.Listening());
    std::string buffer(310, 'x');
    LPRINFO info = Request(address);
    if (c.buffersize >= 0) {
      info.lperrstring = &buffer[0];
      info.lperrstringsize = static_cast<SHORT>(c.buffersize);
    }
    ExpectResult(LPRSENDFILE(&info), LPRERR_OPENQUEUE, c.param);
    EXPECT_EQ(lpd.Received(), "\2lp\n");
    if (c.buffersize >= 0) {
      EXPECT_STREQ(buffer.c_str(), c.text.c_str());
      EXPECT_EQ(buffer[static_cast<size_t>(c.buffersize)], 'x') << "written beyond the buffer";
    }
  }
}

// A buffer size below 2 leaves no room for a text: nothing is received into it
// and nothing is written beyond what the size allows.
TEST_F(ConnectionTest, RefusalWithUnusableBufferSize) {
  for (SHORT size : {SHORT(0), SHORT(-5)}) {
    SCOPED_TRACE(size);
    const std::string address = NextServerAddress(kProgram);
    FakeLpd lpd(address.c_str(), FakeLpd::Script().ReadLine().Send("\1no such queue\n"));
    ASSERT_TRUE(lpd.Listening());
    std::string buffer(16, 'x');
    LPRINFO info = Request(address);
    info.lperrstring = &buffer[0];
    info.lperrstringsize = size;
    ExpectResult(LPRSENDFILE(&info), LPRERR_OPENQUEUE, 1);
    EXPECT_EQ(buffer.substr(1), std::string(15, 'x'));
  }
}

// A failed job resets its connection, so that the server drops what it got; a
// finished one closes it gracefully.
TEST_F(ConnectionTest, FailedJobResetsTheConnection) {
  const std::string refusing = NextServerAddress(kProgram);
  FakeLpd refused(refusing.c_str(), FakeLpd::Script().ReadLine().Send("\1").ReadToEnd());
  const std::string accepting = NextServerAddress(kProgram);
  FakeLpd accepted(accepting.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(refused.Listening() && accepted.Listening());

  LPRINFO info = Request(refusing);
  EXPECT_EQ(LPRERRNUM(LPRSENDFILE(&info)), LPRERR_OPENQUEUE);
  EXPECT_TRUE(refused.ClientReset());
  info = Request(accepting);
  EXPECT_EQ(LPRSENDFILE(&info), 0u);
  EXPECT_FALSE(accepted.ClientReset());
}

constexpr UINT kCancelMessage = WM_APP + 7;

// The pump's message handler: a kCancelMessage cancels the request of its window.
SHORT WINAPI CancelOnMessage(MSG *msg) {
  if (msg->message == kCancelMessage) {
    LPRCANCEL(msg->hwnd);
  } else {
    TranslateMessage(msg);
    DispatchMessageA(msg);
  }
  return 0;
}

// A cancellation in the pump pass in which the connect completes: nothing may
// go to the server after it, and the job takes no number.
TEST_F(ConnectionTest, CancelAsTheConnectCompletes) {
  const std::string address = NextServerAddress(kProgram);
  FakeLpd lpd(address.c_str(), FakeLpd::Script::AcceptJob());
  ASSERT_TRUE(lpd.Listening());
  window_.OnNotify(LPRNOTIFY_CONNECTING,
                   [this] { PostMessageA(window_.hwnd(), kCancelMessage, 0, 0); });
  const int job = StoredJobCounter();
  LPRINFO info = Request(address);
  info.msghandler = CancelOnMessage;
  ExpectResult(LPRSENDFILE(&info), LPRERR_CANCELLED, 0);
  EXPECT_EQ(lpd.Received(), "");
  EXPECT_EQ(StoredJobCounter(), job);
}

// A request cancelled while it resolves, connects or waits for the server ends
// at once; the request frame reports the cancellation.
TEST_F(ConnectionTest, CancelWhileResolvingConnectingOrWaiting) {
  {
    // The lookup hangs: only a request that keeps pumping messages meanwhile
    // sees the timer, and only a lookup it can leave returns before the
    // resolver gives up (which would end the request with error 2).
    SCOPED_TRACE("lookup in progress");
    SilentNameServer nameserver;
    ASSERT_TRUE(nameserver.Bound());
    window_.OnTimer(300, [this] { CancelRequest(); });
    LPRINFO info = Request("slow-name.invalid");
    ExpectResult(LPRSENDFILE(&info), LPRERR_CANCELLED, 0);
    EXPECT_EQ(cancelresult_, 0u);
  }
  const std::string stalledaddress = NextServerAddress(kProgram);
  StalledLpd stalled(stalledaddress.c_str());
  ASSERT_TRUE(stalled.Stalled());
  const std::string silentaddress = NextServerAddress(kProgram);
  FakeLpd silent(silentaddress.c_str(), FakeLpd::Script().ReadLine().ReadToEnd());
  ASSERT_TRUE(silent.Listening());

  {
    SCOPED_TRACE("before resolving");
    cancelresult_ = ~0u;
    window_.OnNotify(LPRNOTIFY_RESOLVING, [this] { CancelRequest(); });
    LPRINFO info = Request(silentaddress);
    ExpectResult(LPRSENDFILE(&info), LPRERR_CANCELLED, 0);
    EXPECT_EQ(cancelresult_, 0u);
    EXPECT_EQ(silent.Accepted(), 0);
  }
  {
    SCOPED_TRACE("connecting");
    cancelresult_ = ~0u;
    window_.OnTimer(300, [this] { CancelRequest(); });
    LPRINFO info = Request(stalledaddress);
    ExpectResult(LPRSENDFILE(&info), LPRERR_CANCELLED, 0);
    EXPECT_EQ(cancelresult_, 0u);
  }
  {
    SCOPED_TRACE("waiting for the acknowledgement");
    cancelresult_ = ~0u;
    window_.OnTimer(300, [this] { CancelRequest(); });
    LPRINFO info = Request(silentaddress);
    ExpectResult(LPRSENDFILE(&info), LPRERR_CANCELLED, 0);
    EXPECT_EQ(cancelresult_, 0u);
    EXPECT_EQ(silent.Received(), "\2lp\n");
    EXPECT_TRUE(silent.ClientReset());
  }
}

}  // namespace
