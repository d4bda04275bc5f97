#include "request_window.h"

namespace {

constexpr char kClassName[] = "VornTestRequestWindow";
constexpr UINT_PTR kActionTimer = 1;

// Each action runs once: it is taken out before it runs.
void RunOnce(RequestWindow::Action *action) {
  RequestWindow::Action run = std::move(*action);
  *action = nullptr;
  if (run) run();
}

}  // namespace

RequestWindow::RequestWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);  // fails harmlessly when already registered
  hwnd_ = CreateWindowA(kClassName, "request", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                        nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

RequestWindow::~RequestWindow() { DestroyWindow(hwnd_); }

std::vector<WPARAM> RequestWindow::Codes() const {
  std::vector<WPARAM> codes;
  for (const Notify &n : notifies_) codes.push_back(n.code);
  return codes;
}

std::vector<LPARAM> RequestWindow::Progress() const {
  std::vector<LPARAM> values;
  for (const Notify &n : notifies_)
    if (n.code == 4) values.push_back(n.value);
  return values;
}

void RequestWindow::OnNotify(WPARAM code, Action action) {
  notifycode_ = code;
  notifyaction_ = std::move(action);
}

void RequestWindow::OnTimer(UINT ms, Action action) {
  timeraction_ = std::move(action);
  SetTimer(hwnd_, kActionTimer, ms, nullptr);
}

LRESULT CALLBACK RequestWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto *self = reinterpret_cast<RequestWindow *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self != nullptr && msg == kNotifyMessage) {
    self->notifies_.push_back(Notify{wparam, lparam});
    if (wparam == self->notifycode_) RunOnce(&self->notifyaction_);
    return 0;
  }
  if (self != nullptr && msg == WM_TIMER && wparam == kActionTimer) {
    KillTimer(hwnd, kActionTimer);
    RunOnce(&self->timeraction_);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}
