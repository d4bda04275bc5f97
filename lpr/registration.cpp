// The registration table of running requests, cancellation, the message pump
// and the notify message.
#include "vorn_internal.h"

namespace {

constexpr WORD kAllEntries = kRegistrations;  // parameter of error 19
// While bytes flow the pump runs at most this often: even an empty pump is a
// round trip to the window system that also hands the processor away, and a
// big file would pay it for every block.
constexpr LONGLONG kPumpIntervalMs = 5;

// A quit message taken from the queue while a request pumps belongs to the
// caller's own message loop: it is held here and posted again when the request
// ends, so that a program closed during a request still ends.
thread_local bool quitheld;
thread_local WPARAM quitcode;
// When this thread last emptied its message queue (performance-counter ticks):
// nested requests on one thread share its queue, and so this time.
thread_local LONGLONG lastpump;

bool ValidRegnum(SHORT regnum) { return regnum >= 0 && regnum < kRegistrations; }

// Waits at most `microseconds` for the socket: readable, or writable when
// forwrite (a connect in progress); the exception set reports a failed connect.
SocketWait SelectSocket(SOCKET s, bool forwrite, LONGLONG microseconds) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval timeout{static_cast<long>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000)};
  const int count = forwrite ? select(0, nullptr, &ready, &failed, &timeout)
                             : select(0, &ready, nullptr, &failed, &timeout);
  if (count == SOCKET_ERROR) return SocketWait::Error;
  if (count == 0) return SocketWait::NotYet;
  return FD_ISSET(s, &failed) ? SocketWait::Failed : SocketWait::Ready;
}

// The performance counter is read without a call to the window system or the
// kernel, unlike the message queue.
LONGLONG CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LONGLONG CounterFrequency() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return frequency;
}

LONGLONG PumpIntervalTicks() { return kPumpIntervalMs * CounterFrequency() / 1000; }

LONGLONG Microseconds(LONGLONG ticks) { return ticks * 1000000 / CounterFrequency(); }

}  // namespace

DWORD RegisterTask(DWORD htask, HWND hwnd, SHORT *regnum) {
  *regnum = -1;
  VornLock lock;
  int firstfree = -1;
  for (int i = 0; i < kRegistrations; ++i) {
    const tRegistration &entry = registration[i];
    if (entry.htask == 0) {
      if (firstfree < 0) firstfree = i;
    } else if (entry.htask == htask && entry.hwnd == hwnd) {
      return MakeResult(LPRERR_BUSY);
    }
  }
  if (firstfree < 0) return MakeResult(LPRERR_TOOMANY, kAllEntries);
  registration[firstfree] = tRegistration{htask, hwnd, 0, nullptr};
  *regnum = static_cast<SHORT>(firstfree);
  return 0;
}

LONG UnregisterTask(SHORT regnum) {
  if (!ValidRegnum(regnum)) return 0;
  VornLock lock;
  tRegistration &entry = registration[regnum];
  entry.htask = 0;
  entry.hwnd = nullptr;
  return entry.stop;
}

bool RequestStopped(const LPRINFO *request) {
  if (!ValidRegnum(request->regnum)) return false;
  VornLock lock;
  return registration[request->regnum].stop != 0;
}

extern "C" DWORD WINAPI LPRCANCEL(HWND hwnd) {
  const DWORD htask = GetCurrentThreadId();
  VornLock lock;
  for (tRegistration &entry : registration) {
    if (entry.htask != htask || entry.hwnd != hwnd) continue;
    if (entry.stop != 0) return MakeResult(LPRERR_ALREADYCANCELLED);
    // Win32 has no blocking network calls to cancel: the request's loops and
    // its host lookup look at this flag on every pass.
    entry.stop = 1;
    return 0;
  }
  return MakeResult(LPRERR_NOTREGISTERED);
}

SHORT LPRBlockingHook(const LPRINFO *request) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (request->msghandler) {
      request->msghandler(&msg);
    } else if (msg.message == WM_QUIT) {
      quitheld = true;
      quitcode = msg.wParam;
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  lastpump = CounterNow();
  return 0;
}

void PumpWhenDue(const LPRINFO *request) {
  if (CounterNow() - lastpump >= PumpIntervalTicks()) LPRBlockingHook(request);
}

void RepostHeldQuit() {
  if (!quitheld) return;
  quitheld = false;
  PostQuitMessage(static_cast<int>(quitcode));
}

// Sleeps in select() until the socket is ready or the pump is due, pumps when
// it is, and goes on sleeping: waiting costs no processor time, and the
// caller's windows wait no longer than the pump interval. As after a block, a
// pump that ran a moment ago is not run again: even an empty one is a round
// trip to the window system that hands the processor away.
SocketWait WaitForSocketOrMessage(const LPRINFO *request, SOCKET s, bool forwrite, DWORD ms) {
  const LONGLONG end = CounterNow() + ms * CounterFrequency() / 1000;
  for (;;) {
    PumpWhenDue(request);
    // A cancellation can only come from the pump: end the wait, so the caller sees it at once.
    if (RequestStopped(request)) return SocketWait::NotYet;
    const LONGLONG now = CounterNow();
    const LONGLONG untilpump = lastpump + PumpIntervalTicks() - now;
    const LONGLONG left = end > now ? end - now : 0;
    const LONGLONG slice = untilpump < left ? untilpump : left;
    const SocketWait state = SelectSocket(s, forwrite, Microseconds(slice > 0 ? slice : 0));
    if (state != SocketWait::NotYet || left == 0) return state;
  }
}

void SendNotify(const LPRINFO *request, WPARAM code, LPARAM value) {
  if (request->notifymsg != 0) SendMessageA(request->hwndrequest, request->notifymsg, code, value);
}
