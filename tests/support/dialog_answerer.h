// Answers message boxes and modal dialogs the way a user would, so that product
// code calls MessageBox and DialogBox unchanged. A thread-local WH_CBT hook sees
// each box become active; a moment later (a zero-delay timer, once the box is
// fully built) the answerer records what the box shows and runs the next answer.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct SeenButton {
  int id;
  std::string text;
};

struct SeenDialog {
  HWND hwnd;
  HWND owner;
  std::string caption;
  std::string text;                  // a message box's text (control 0xFFFF)
  std::vector<SeenButton> buttons;   // visible push buttons, in child order
  LPCSTR icon;                       // IDI_INFORMATION, IDI_WARNING, ... or nullptr

  bool HasButton(int id) const;
};

class DialogAnswerer {
public:
  using Action = std::function<void(const SeenDialog &)>;

  // Boxes that arrive when no answer is queued get the default: press default_button.
  explicit DialogAnswerer(int default_button = IDOK);
  ~DialogAnswerer();
  DialogAnswerer(const DialogAnswerer &) = delete;
  DialogAnswerer &operator=(const DialogAnswerer &) = delete;

  void Press(int button);        // queue: the next box gets this button pressed
  void Then(Action action);      // queue: the next box is handed to action

  const std::vector<SeenDialog> &seen() const { return seen_; }

  // Presses a button of a dialog as a click would (WM_COMMAND with BN_CLICKED).
  static void Click(HWND dialog, int id);

private:
  friend struct AnswererHook;
  void Handle(HWND box);

  HHOOK hook_;
  int default_button_;
  std::vector<Action> queue_;
  std::vector<SeenDialog> seen_;
};
