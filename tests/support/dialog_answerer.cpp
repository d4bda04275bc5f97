#include "dialog_answerer.h"

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;

thread_local DialogAnswerer *t_answerer;
thread_local std::vector<HWND> t_pending;

std::string WindowText(HWND hwnd) {
  char buf[2048];
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

std::string ClassName(HWND hwnd) {
  char buf[64];
  GetClassNameA(hwnd, buf, sizeof buf);
  return buf;
}

bool IsDialog(HWND hwnd) { return ClassName(hwnd) == "#32770"; }

// A message box's icon is a static with SS_ICON; its id differs between Windows
// and Wine, so it is found by style and told apart by the shared icon handle.
LPCSTR IconOf(HWND box) {
  static const LPCSTR kIcons[] = {IDI_INFORMATION, IDI_WARNING, IDI_ERROR, IDI_QUESTION};
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG style = GetWindowLongA(c, GWL_STYLE);
    if (ClassName(c) != "Static" || (style & SS_TYPEMASK) != SS_ICON || !(style & WS_VISIBLE))
      continue;
    HICON shown = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
    for (LPCSTR id : kIcons)
      if (shown == LoadIconA(nullptr, id)) return id;
  }
  return nullptr;
}

SeenDialog Describe(HWND box) {
  SeenDialog d{};
  d.hwnd = box;
  d.owner = GetWindow(box, GW_OWNER);
  d.caption = WindowText(box);
  if (HWND text = GetDlgItem(box, kMessageBoxTextId)) d.text = WindowText(text);
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG style = GetWindowLongA(c, GWL_STYLE);
    // Wine's message box holds every button and hides the unused ones.
    if (ClassName(c) != "Button" || !(style & WS_VISIBLE)) continue;
    LONG kind = style & BS_TYPEMASK;
    if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)
      d.buttons.push_back({GetDlgCtrlID(c), WindowText(c)});
  }
  d.icon = IconOf(box);
  return d;
}

}  // namespace

struct AnswererHook {
  static LRESULT CALLBACK Proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && t_answerer) {
      HWND hwnd = reinterpret_cast<HWND>(wparam);
      bool known = false;
      for (const SeenDialog &d : t_answerer->seen_) known |= d.hwnd == hwnd && IsWindow(hwnd);
      for (HWND p : t_pending) known |= p == hwnd;
      if (IsDialog(hwnd) && !known) {
        t_pending.push_back(hwnd);
        SetTimer(nullptr, 0, 0, InspectPending);
      }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static void CALLBACK InspectPending(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    std::vector<HWND> boxes;
    boxes.swap(t_pending);
    for (HWND box : boxes)
      if (IsWindow(box) && t_answerer) t_answerer->Handle(box);
  }
};

bool SeenDialog::HasButton(int id) const {
  for (const SeenButton &b : buttons)
    if (b.id == id) return true;
  return false;
}

DialogAnswerer::DialogAnswerer(int default_button) : default_button_(default_button) {
  t_answerer = this;
  hook_ = SetWindowsHookExA(WH_CBT, AnswererHook::Proc, nullptr, GetCurrentThreadId());
}

DialogAnswerer::~DialogAnswerer() {
  UnhookWindowsHookEx(hook_);
  t_answerer = nullptr;
  t_pending.clear();
}

void DialogAnswerer::Press(int button) {
  queue_.push_back([button](const SeenDialog &d) { Click(d.hwnd, button); });
}

void DialogAnswerer::Then(Action action) { queue_.push_back(std::move(action)); }

void DialogAnswerer::Click(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void DialogAnswerer::Handle(HWND box) {
  seen_.push_back(Describe(box));
  const SeenDialog &d = seen_.back();
  if (queue_.empty()) {
    Click(d.hwnd, default_button_);
    return;
  }
  Action next = std::move(queue_.front());
  queue_.erase(queue_.begin());
  next(d);
}
