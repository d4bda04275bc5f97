// The registration table of running requests, cancellation, the message pump
// and the notify message.
#include "vorn_internal.h"

namespace {

constexpr WORD kAllEntries = kRegistrations;  // parameter of error 19
constexpr DWORD kPollSliceMs = 10;            // longest pause between two message checks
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

// Waits at most ms for the socket to be ready: readable, or writable when
// forwrite (a connect in progress); the exception set reports a failed connect.
// true when it is ready, or when select fails (the next socket call tells why).
bool SocketReady(SOCKET s, bool forwrite, DWORD ms) {
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval timeout{0, static_cast<long>(ms * 1000)};
  int count = forwrite ? select(0, nullptr, &ready, &failed, &timeout)
                       : select(0, &ready, nullptr, &failed, &timeout);
  return count != 0;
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

bool MessageWaiting() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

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
  if (CounterNow() - lastpump >= kPumpIntervalMs * CounterFrequency() / 1000)
    LPRBlockingHook(request);
}

void RepostHeldQuit() {
  if (!quitheld) return;
  quitheld = false;
  PostQuitMessage(static_cast<int>(quitcode));
}

// Sleeps in select() in short slices and looks for new window messages between
// them: waiting costs no processor time, and neither the network nor the
// caller's windows wait longer than a slice.
void WaitForSocketOrMessage(const LPRINFO *request, SOCKET s, bool forwrite, DWORD ms) {
  LPRBlockingHook(request);
  // A cancellation can only come from the pump: end the wait, so the caller sees it at once.
  if (RequestStopped(request)) return;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const ULONGLONG elapsed = GetTickCount64() - start;
    const DWORD left = elapsed >= ms ? 0 : static_cast<DWORD>(ms - elapsed);
    if (SocketReady(s, forwrite, left < kPollSliceMs ? left : kPollSliceMs)) return;
    if (left == 0 || MessageWaiting()) return;
  }
}

void SendNotify(const LPRINFO *request, WPARAM code, LPARAM value) {
  if (request->notifymsg != 0) SendMessageA(request->hwndrequest, request->notifymsg, code, value);
}
