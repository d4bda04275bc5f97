// Steps of a user at a modal dialog that is already open: they run from timers,
// which every modal loop (and the LPR library's message pump) dispatches, and a
// timer message arrives only when no posted message waits, so a step runs after
// the dialog has handled the clicks before it.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace dialog_steps {

inline std::map<UINT_PTR, std::function<void()>> &Pending() {
  static std::map<UINT_PTR, std::function<void()>> pending;
  return pending;
}

// Runs step once the thread has nothing else to do.
inline void WhenIdle(std::function<void()> step, UINT delay = 0) {
  const UINT_PTR id = SetTimer(nullptr, 0, delay, [](HWND, UINT, UINT_PTR fired, DWORD) {
    KillTimer(nullptr, fired);
    auto found = Pending().find(fired);
    if (found == Pending().end()) return;
    std::function<void()> run = std::move(found->second);
    Pending().erase(found);
    run();
  });
  Pending()[id] = std::move(step);
}

// Runs step as soon as ready() holds, checking every 20 ms; after timeout_ms it
// runs anyway (the test's assertions then show what was missing).
inline void WhenReady(std::function<bool()> ready, std::function<void()> step,
                      DWORD timeout_ms = 15000) {
  const DWORD start = GetTickCount();
  WhenIdle([ready, step, start, timeout_ms]() {
    const DWORD spent = GetTickCount() - start;
    if (ready() || spent >= timeout_ms)
      step();
    else
      WhenReady(ready, step, timeout_ms - spent);
  }, 20);
}

inline std::string ControlText(HWND dialog, int id) {
  char text[1000] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

inline std::string WindowCaption(HWND window) {
  char text[300] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The control id of the keyboard focus (0 when it is on no control).
inline int FocusId() { return GetDlgCtrlID(GetFocus()); }

}  // namespace dialog_steps
