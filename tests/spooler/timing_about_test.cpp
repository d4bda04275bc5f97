// The Timer Setup dialog and the About box, opened through the main window's
// commands 102 and 103 and answered as a user would.
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "dialog_steps.h"
#include "ini_fixture.h"
#include "resource.h"
#include "spooler_fixture.h"

namespace {

using dialog_steps::ControlText;
using dialog_steps::FocusId;
using dialog_steps::WhenIdle;

// What the user types into the three fields; null leaves a field as it is.
struct Timing {
  const char *ticks;
  const char *wait;
  const char *tries;
};

void Enter(HWND dialog, const Timing &timing) {
  if (timing.ticks != nullptr) SetDlgItemTextA(dialog, IDC_TIMERTICK, timing.ticks);
  if (timing.wait != nullptr) SetDlgItemTextA(dialog, IDC_LPRWAITTIME, timing.wait);
  if (timing.tries != nullptr) SetDlgItemTextA(dialog, IDC_MAXTRIES, timing.tries);
}

class TimingDialogTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    section_.Clear();
    ws_timerdelay = 10;
    ws_taskwaitsec = 30;
    ws_maxtries = 5;
  }

  static void Command(WPARAM command) {
    SendMessageA(hwnd, WM_COMMAND, command, 0);
    Pump();
  }

  // Opens the dialog, enters each entry in turn and presses OK; the message of
  // each refused entry is recorded with the focus after it. Cancel after the
  // last entry if it was refused too.
  void Run(std::vector<Timing> entries) {
    entries_ = std::move(entries);
    answerer_.Then([this](const SeenDialog &d) {
      dialog_ = d.hwnd;
      shown_ = {ControlText(d.hwnd, IDC_TIMERTICK), ControlText(d.hwnd, IDC_LPRWAITTIME),
                ControlText(d.hwnd, IDC_MAXTRIES)};
      Enter(d.hwnd, entries_[0]);
      DialogAnswerer::Click(d.hwnd, IDOK);
    });
    for (size_t i = 0; i < entries_.size(); ++i) {
      answerer_.Then([this, i](const SeenDialog &box) {
        DialogAnswerer::Click(box.hwnd, IDOK);
        WhenIdle([this, i] {
          focus_.push_back(FocusId());
          if (i + 1 < entries_.size()) {
            Enter(dialog_, entries_[i + 1]);
            DialogAnswerer::Click(dialog_, IDOK);
          } else {
            DialogAnswerer::Click(dialog_, IDCANCEL);
          }
        });
      });
    }
    Command(IDM_TIMING);
  }

  // The messages shown after the dialog, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (size_t i = 1; i < answerer_.seen().size(); ++i) texts.push_back(answerer_.seen()[i].text);
    return texts;
  }

  ScopedIniSection section_{"TOLVANE"};
  DialogAnswerer answerer_;
  std::vector<Timing> entries_;
  std::vector<std::string> shown_;
  std::vector<int> focus_;
  HWND dialog_ = nullptr;
};

struct RefusalCase {
  Timing entry;
  const char *message;
  int focus;
};

TEST_F(TimingDialogTest, RefusedValuesNameTheFieldAndChangeNothing) {
  const RefusalCase cases[] = {
      {{"abc", "30", "5"}, "Integer >=0 expected", IDC_TIMERTICK},
      {{"", "30", "5"}, "Integer >=0 expected", IDC_TIMERTICK},
      {{"-1", "30", "5"}, "Timer value must be >=1 or 0", IDC_TIMERTICK},
      {{"40000", "30", "5"}, "Integer >=0 expected", IDC_TIMERTICK},
      {{"10", "", "5"}, "Integer >=1 expected", IDC_LPRWAITTIME},
      {{"10", "40000", "5"}, "Integer >=1 expected", IDC_LPRWAITTIME},
      {{"10", "0", "5"}, "LPR timeout value must be >=1", IDC_LPRWAITTIME},
      {{"10", "30", "x"}, "Positive integer expected", IDC_MAXTRIES},
      {{"10", "30", "40000"}, "Positive integer expected", IDC_MAXTRIES},
      {{"10", "30", "0"}, "Max # of tries must be in the range 1..10", IDC_MAXTRIES},
      {{"10", "30", "11"}, "Max # of tries must be in the range 1..10", IDC_MAXTRIES},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.message);
    DialogAnswerer answerer;
    int focus = 0;
    answerer.Then([&](const SeenDialog &d) {
      Enter(d.hwnd, c.entry);
      DialogAnswerer::Click(d.hwnd, IDOK);
    });
    answerer.Then([&](const SeenDialog &box) {
      DialogAnswerer::Click(box.hwnd, IDOK);
      const HWND dialog = box.owner;
      WhenIdle([&focus, dialog] {
        focus = FocusId();
        DialogAnswerer::Click(dialog, IDCANCEL);
      });
    });
    Command(IDM_TIMING);
    ASSERT_EQ(answerer.seen().size(), 2u);
    const SeenDialog &box = answerer.seen()[1];
    EXPECT_EQ(box.text, c.message);
    EXPECT_EQ(box.caption, "Ardenvale");
    EXPECT_EQ(box.owner, answerer.seen()[0].hwnd);
    EXPECT_EQ(box.icon, IDI_INFORMATION);
    EXPECT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(focus, c.focus);
  }
  EXPECT_EQ(ws_timerdelay, 10);
  EXPECT_EQ(ws_taskwaitsec, 30);
  EXPECT_EQ(ws_maxtries, 5);
  EXPECT_FALSE(section_.Has("TimerTick"));
  EXPECT_FALSE(section_.Has("LPRWaitTime"));
  EXPECT_FALSE(section_.Has("MaxSpoolError"));
}

TEST_F(TimingDialogTest, FirstProblemFirstThenTheNext) {
  Run({{"-5", "30", "0"}, {"0", nullptr, nullptr}});
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Timer value must be >=1 or 0",
                                                  "Max # of tries must be in the range 1..10"}));
  EXPECT_EQ(focus_, (std::vector<int>{IDC_TIMERTICK, IDC_MAXTRIES}));
  EXPECT_EQ(ws_timerdelay, 10);
}

TEST_F(TimingDialogTest, OnlyChangedValuesAreWritten) {
  // Unchanged values: nothing is written, so the keys stay missing.
  Run({{nullptr, nullptr, nullptr}});
  EXPECT_EQ(shown_, (std::vector<std::string>{"10", "30", "5"}));
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(section_.Has("TimerTick"));
  EXPECT_FALSE(section_.Has("LPRWaitTime"));
  EXPECT_FALSE(section_.Has("MaxSpoolError"));

  DialogAnswerer second;
  second.Then([](const SeenDialog &d) {
    Enter(d.hwnd, {nullptr, nullptr, "3"});
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  Command(IDM_TIMING);
  EXPECT_EQ(ws_maxtries, 3);
  EXPECT_EQ(section_.Get("MaxSpoolError"), "3");
  EXPECT_FALSE(section_.Has("TimerTick"));
  EXPECT_FALSE(section_.Has("LPRWaitTime"));

  // The limits themselves are accepted: no timed scan, ten tries.
  DialogAnswerer third;
  third.Then([](const SeenDialog &d) {
    Enter(d.hwnd, {"0", "1", "10"});
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  Command(IDM_TIMING);
  EXPECT_EQ(third.seen().size(), 1u) << "no message";
  EXPECT_EQ(ws_timerdelay, 0);
  EXPECT_EQ(ws_taskwaitsec, 1);
  EXPECT_EQ(ws_maxtries, 10);
  EXPECT_EQ(section_.Get("TimerTick"), "0");
  EXPECT_EQ(section_.Get("LPRWaitTime"), "1");
  EXPECT_EQ(section_.Get("MaxSpoolError"), "10");
}

TEST_F(TimingDialogTest, EscapeLeavesEverythingAsItWas) {
  DialogAnswerer answerer;
  answerer.Then([](const SeenDialog &d) {
    Enter(d.hwnd, {"99", "99", "9"});
    SetFocus(GetDlgItem(d.hwnd, IDC_MAXTRIES));
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  Command(IDM_TIMING);
  EXPECT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(ws_timerdelay, 10);
  EXPECT_EQ(ws_taskwaitsec, 30);
  EXPECT_EQ(ws_maxtries, 5);
  EXPECT_FALSE(section_.Has("MaxSpoolError"));
}

TEST_F(SpoolerTest, AboutShowsTheVersionsOfProgramAndLibraries) {
  DialogAnswerer answerer;
  std::string text;
  bool icon = false;
  answerer.Then([&](const SeenDialog &d) {
    text = ControlText(d.hwnd, IDC_ABOUTTEXT);
    for (HWND c = GetWindow(d.hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const LONG style = GetWindowLongA(c, GWL_STYLE);
      if ((style & SS_TYPEMASK) == SS_ICON && SendMessageA(c, STM_GETICON, 0, 0) != 0) icon = true;
    }
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  SendMessageA(hwnd, WM_COMMAND, IDM_ABOUT, 0);
  Pump();
  ASSERT_EQ(answerer.seen().size(), 1u) << "Escape closed it";
  EXPECT_EQ(answerer.seen()[0].caption, "About TOLVANE");
  EXPECT_EQ(text.rfind("TOLVANE 3.0 -\r\nArdenvale", 0) == 0 ||
                text.rfind("TOLVANE 3.0 -\nArdenvale", 0) == 0,
            true)
      << text;
  EXPECT_NE(text.find("VORN 1.0.0.255"), std::string::npos) << text;
  EXPECT_NE(text.find("QUENTARO 1.0.0.255"), std::string::npos) << text;
  EXPECT_TRUE(icon);
}

}  // namespace
