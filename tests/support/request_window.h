// The window that a request of the LPR client reports to (its hwndrequest): it
// records the notify messages it receives and can act at a chosen moment (cancel
// its request, change a file, ...) from its own window procedure, as a user's
// window would.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

class RequestWindow {
public:
  static constexpr UINT kNotifyMessage = WM_USER + 5;
  using Action = std::function<void()>;

  struct Notify {
    WPARAM code;
    LPARAM value;
  };

  RequestWindow();
  ~RequestWindow();
  RequestWindow(const RequestWindow &) = delete;
  RequestWindow &operator=(const RequestWindow &) = delete;

  HWND hwnd() const { return hwnd_; }
  const std::vector<Notify> &notifies() const { return notifies_; }
  std::vector<WPARAM> Codes() const;        // the wParams received, in order
  std::vector<LPARAM> Progress() const;     // the lParams of the progress notifications

  // Runs `action` once, when the notify message with wParam `code` first arrives.
  void OnNotify(WPARAM code, Action action);
  // Runs `action` once from a timer after `ms` milliseconds (the timer message
  // arrives through the library's message pump while a request runs).
  void OnTimer(UINT ms, Action action);

private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
  std::vector<Notify> notifies_;
  Action notifyaction_;
  WPARAM notifycode_ = 0;
  Action timeraction_;
};
