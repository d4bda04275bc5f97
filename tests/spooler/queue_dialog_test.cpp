// The queue definition dialog driven as a user drives it: opened by the main
// window's commands, fields filled, OK pressed, each message box read and
// answered. What counts is what lands in the queue table and in WIN.INI.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "dialog_steps.h"
#include "ini_fixture.h"
#include "resource.h"
#include "spooler_fixture.h"
#include "wine_printer.h"

namespace {

constexpr char kDuplicate[] = "The specified local queue already exists!";

using dialog_steps::ControlText;
using dialog_steps::FocusId;
using dialog_steps::WhenIdle;

// What the user types into the fields; null leaves a field as it is.
struct Entry {
  const char *spoolfile;
  const char *qname;
  const char *host;
  const char *type;
};

void Enter(HWND dialog, const Entry &entry) {
  const std::pair<int, const char *> fields[] = {{IDC_SPOOLFILE, entry.spoolfile},
                                                 {IDC_QNAME, entry.qname},
                                                 {IDC_HOST, entry.host},
                                                 {IDC_TYPE, entry.type}};
  for (const auto &field : fields)
    if (field.second != nullptr) SetDlgItemTextA(dialog, field.first, field.second);
}

// A message box the user meets, and how it came: after entering `entry` and
// pressing OK, or (press false) straight after answering the box before it.
// A null message: that press ends the dialog.
struct Attempt {
  bool press;
  Entry entry;
  const char *message;
  int answer;
  int focus;  // the control that has the focus once the message is answered; -1: not looked at
};

class QueueDialogTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    ports_.reset(new ScopedIniSection("ports"));
  }
  void TearDown() override {
    ports_.reset();
    SpoolerTest::TearDown();
  }

  static void AddQueue(const char *spoolfile, const char *host = "printhost") {
    qlist q = {};
    snprintf(q.spoolfile, sizeof q.spoolfile, "%s", spoolfile);
    snprintf(q.qname, sizeof q.qname, "lp");
    snprintf(q.host, sizeof q.host, "%s", host);
    q.type = 'f';
    q.bannerpage = 1;
    ASSERT_EQ(CreateQueue(q), 1);
  }

  static SHORT QueueIndex(const char *spoolfile) {
    for (SHORT i = 0; i < queuenum; ++i)
      if (strcmp(queues[i].spoolfile, spoolfile) == 0) return i;
    return -1;
  }

  static void Command(WPARAM command) {
    SendMessageA(hwnd, WM_COMMAND, command, 0);
    Pump();
  }

  bool HasPort(const char *spoolfile) const { return ports_->Has(SpoolPath(spoolfile).c_str()); }

  // Queues the user's part: each attempt in the open dialog, its message
  // answered; after the last attempt that brings a message, Cancel.
  void PlanAttempts(std::vector<Attempt> attempts) {
    plan_ = std::move(attempts);
    answerer_.Then([this](const SeenDialog &dialog) {
      dialog_ = dialog.hwnd;
      Enter(dialog.hwnd, plan_[0].entry);
      DialogAnswerer::Click(dialog.hwnd, IDOK);
    });
    for (size_t i = 0; i < plan_.size() && plan_[i].message != nullptr; ++i) {
      answerer_.Then([this, i](const SeenDialog &box) {
        DialogAnswerer::Click(box.hwnd, plan_[i].answer);
        if (i + 1 < plan_.size() && !plan_[i + 1].press) {
          focus_.push_back(-1);
          return;
        }
        WhenIdle([this, i] {
          focus_.push_back(FocusId());
          if (i + 1 < plan_.size()) {
            Enter(dialog_, plan_[i + 1].entry);
            DialogAnswerer::Click(dialog_, IDOK);
          } else {
            DialogAnswerer::Click(dialog_, IDCANCEL);
          }
        });
      });
    }
  }

  // The boxes seen after the dialog match the plan, each owned by the dialog,
  // under the program's title, without an icon, with the focus where it belongs.
  void ExpectPlannedMessages() {
    const std::vector<SeenDialog> &seen = answerer_.seen();
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Edit Queue Data");
    size_t box = 1;
    for (size_t i = 0; i < plan_.size() && plan_[i].message != nullptr; ++i, ++box) {
      ASSERT_LT(box, seen.size()) << "no message for attempt " << i;
      const SeenDialog &d = seen[box];
      EXPECT_EQ(d.text, plan_[i].message) << "attempt " << i;
      EXPECT_EQ(d.caption, "Ardenvale");
      EXPECT_EQ(d.owner, dialog_);
      EXPECT_EQ(d.icon, nullptr);
      const bool question = plan_[i].answer == IDYES || plan_[i].answer == IDNO;
      EXPECT_EQ(d.buttons.size(), question ? 2u : 1u) << d.text;
      EXPECT_TRUE(d.HasButton(question ? IDNO : IDOK)) << d.text;
      ASSERT_LT(i, focus_.size());
      if (plan_[i].focus >= 0) {
        EXPECT_EQ(focus_[i], plan_[i].focus) << d.text;
      }
    }
    EXPECT_EQ(seen.size(), box) << "unexpected further boxes";
  }

  DialogAnswerer answerer_;
  std::unique_ptr<ScopedIniSection> ports_;
  std::vector<Attempt> plan_;
  std::vector<int> focus_;
  HWND dialog_ = nullptr;
};

TEST_F(QueueDialogTest, NewQueueInputIsCheckedInOrder) {
  AddQueue("LASER.PRN");
  FILE *existing = fopen(SpoolPath("EXIST.PRN").c_str(), "w");
  ASSERT_NE(existing, nullptr);
  fclose(existing);
  const char *const kNoQueue = "You have to specify a remote queue name.";
  const char *const kNoHost = "You have to specify a remote host name.";
  const char *const kBadFile = "You have to specify a valid local spool file.";
  const char *const kExists = "The specified local file exists. Do you still want to use it?";
  const char *const kBadType = "Invalid queue type specified.";
  PlanAttempts({
      {true, {"", "", "", "L"}, kNoQueue, IDOK, IDC_QNAME},
      {true, {nullptr, "  my queue ", "   ", nullptr}, kNoHost, IDOK, IDC_HOST},
      {true, {"C:\\X.PRN", nullptr, " printhost ", nullptr}, kBadFile, IDOK, IDC_SPOOLFILE},
      {true, {"X", nullptr, nullptr, nullptr}, kBadFile, IDOK, IDC_SPOOLFILE},
      {true, {".PRN", nullptr, nullptr, nullptr}, kBadFile, IDOK, IDC_SPOOLFILE},
      // The focus stays where the last complaint put it.
      {true, {"laser.prn", nullptr, nullptr, nullptr}, kDuplicate, IDOK, IDC_SPOOLFILE},
      {true, {"EXIST.PRN", nullptr, nullptr, nullptr}, kExists, IDNO, IDC_SPOOLFILE},
      {true, {}, kExists, IDYES, -1},
      {false, {}, kBadType, IDOK, IDC_TYPE},
      {true, {"NEW.PRN", nullptr, nullptr, "l"}, nullptr, 0, 0},
  });
  queuelistchanged = 0;
  Command(IDM_NEWQUEUE);

  ExpectPlannedMessages();
  ASSERT_EQ(queuenum, 2);
  const SHORT added = QueueIndex("NEW.PRN");
  ASSERT_EQ(added, 1) << "sorted behind LASER.PRN";
  const qlist &q = queues[added];
  EXPECT_STREQ(q.qname, "my");
  EXPECT_STREQ(q.host, "printhost");
  EXPECT_EQ(q.type, 'l');
  EXPECT_EQ(q.bannerpage, 0);
  EXPECT_EQ(q.enabled, 1);
  EXPECT_EQ(q.filestospool, 0);
  EXPECT_EQ(queuelistchanged, 1);
  EXPECT_TRUE(HasPort("NEW.PRN"));
  EXPECT_EQ(selectedqueue, 0) << "the window was laid out anew";
}

TEST_F(QueueDialogTest, HostNamesLongerThanARequestCarriesAreRefused) {
  const std::string toolong(32, 'h');
  const std::string fits(31, 'h');
  PlanAttempts({
      {true, {"NEW.PRN", "lp", toolong.c_str(), "f"},
       "The remote host name is too long: a print request carries at most 31 characters of it.",
       IDOK, IDC_HOST},
      {true, {nullptr, nullptr, fits.c_str(), nullptr}, nullptr, 0, 0},
  });
  Command(IDM_NEWQUEUE);

  ExpectPlannedMessages();
  ASSERT_EQ(queuenum, 1);
  EXPECT_EQ(queues[0].host, fits);
}

TEST_F(QueueDialogTest, QueueWithALongHostFromTheSetupFileStaysEditable) {
  const std::string longhost(40, 'h');
  AddQueue("OLD.PRN", longhost.c_str());
  SelectQueue(0);
  PlanAttempts({{true, {nullptr, nullptr, nullptr, "l"}, nullptr, 0, 0}});
  Command(IDM_EDITQUEUE);

  ExpectPlannedMessages();
  EXPECT_EQ(queues[0].type, 'l');
  EXPECT_EQ(queues[0].host, longhost);
}

TEST_F(QueueDialogTest, EditedQueueIsNotItsOwnDuplicate) {
  AddQueue("LASER.PRN");
  AddQueue("COLOR.PRN");
  SelectQueue(QueueIndex("COLOR.PRN"));
  PlanAttempts({
      {true, {"laser.prn", nullptr, nullptr, nullptr}, kDuplicate, IDOK, -1},
      {true, {"COLOR.PRN", nullptr, nullptr, "l"}, nullptr, 0, 0},
  });
  queuelistchanged = 0;
  Command(IDM_EDITQUEUE);

  ExpectPlannedMessages();
  ASSERT_EQ(queuenum, 2);
  EXPECT_EQ(queues[QueueIndex("COLOR.PRN")].type, 'l');
  EXPECT_EQ(queues[QueueIndex("LASER.PRN")].type, 'f');
  EXPECT_EQ(queuelistchanged, 1);
}

TEST_F(QueueDialogTest, OkWithoutChangesLeavesDefinitionsAndPortsAlone) {
  AddQueue("LASER.PRN");
  // Only a fresh write could bring the port entry back.
  ports_->Set(SpoolPath("LASER.PRN").c_str(), nullptr);
  queuelistchanged = 0;
  answerer_.Then([](const SeenDialog &d) { DialogAnswerer::Click(d.hwnd, IDOK); });
  EXPECT_EQ(EditQueueDialog(&queues[0], 0), 1);
  EXPECT_EQ(queuelistchanged, 0);
  EXPECT_FALSE(HasPort("LASER.PRN"));

  answerer_.Then([](const SeenDialog &d) {
    Enter(d.hwnd, {"OTHER.PRN", "other", "otherhost", "l"});
    DialogAnswerer::Click(d.hwnd, IDCANCEL);
  });
  EXPECT_EQ(EditQueueDialog(&queues[0], 0), 0);
  EXPECT_STREQ(queues[0].spoolfile, "LASER.PRN");
  EXPECT_STREQ(queues[0].qname, "lp");
  EXPECT_EQ(queuelistchanged, 0);
  EXPECT_FALSE(HasPort("OTHER.PRN"));
}

TEST_F(QueueDialogTest, RenameWithoutPrinterAddsTheNewPortAndKeepsTheOld) {
  AddQueue("OLD.PRN");
  SelectQueue(0);
  PlanAttempts({{true, {"new.prn", nullptr, nullptr, nullptr}, nullptr, 0, 0}});
  queuelistchanged = 0;
  Command(IDM_EDITQUEUE);

  ExpectPlannedMessages();  // no question about the port
  EXPECT_STREQ(queues[0].spoolfile, "NEW.PRN");
  EXPECT_TRUE(HasPort("OLD.PRN"));
  EXPECT_TRUE(HasPort("NEW.PRN"));
  EXPECT_EQ(queuelistchanged, 1);
}

TEST_F(QueueDialogTest, RenameOfAPortWithAPrinterAsksFirst) {
  ASSERT_TRUE(InstallWinePostScriptDriver());
  AddQueue("OLD.PRN");
  SelectQueue(0);
  ScopedWinePrinter printer("Ardtest Dialog Laser", SpoolPath("OLD.PRN").c_str());
  ASSERT_TRUE(printer.ok());
  GetQueueConnection(0, 0);
  ASSERT_STREQ(queues[0].winprinter, "Ardtest Dialog Laser");
  queuelistchanged = 0;

  // No: the dialog opens again with the name entered; Cancel there keeps all.
  std::string reopened;
  answerer_.Then([](const SeenDialog &d) {
    Enter(d.hwnd, {"NEW.PRN", nullptr, nullptr, nullptr});
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  answerer_.Press(IDNO);
  answerer_.Then([&](const SeenDialog &d) {
    reopened = ControlText(d.hwnd, IDC_SPOOLFILE);
    DialogAnswerer::Click(d.hwnd, IDCANCEL);
  });
  Command(IDM_EDITQUEUE);

  const std::vector<SeenDialog> &seen = answerer_.seen();
  ASSERT_EQ(seen.size(), 3u);
  const SeenDialog &question = seen[1];
  EXPECT_EQ(question.text,
            "You have changed the local spool queue name. There is still a printer connected to "
            "this port. You have to manually move it to the new port through Control Panel / "
            "Printer Setup.\nAccept the change?");
  EXPECT_EQ(question.caption, "Ardenvale");
  EXPECT_EQ(question.owner, hwnd);
  EXPECT_EQ(question.icon, IDI_INFORMATION);
  EXPECT_TRUE(question.HasButton(IDYES));
  EXPECT_TRUE(question.HasButton(IDNO));
  EXPECT_EQ(seen[2].caption, "Edit Queue Data");
  EXPECT_EQ(reopened, "NEW.PRN");
  EXPECT_STREQ(queues[0].spoolfile, "OLD.PRN");
  EXPECT_TRUE(HasPort("OLD.PRN"));
  EXPECT_FALSE(HasPort("NEW.PRN"));
  EXPECT_EQ(queuelistchanged, 0);

  // Yes: the old port goes, the new one comes, and the queue, whose printer
  // stayed on the old port, has no printer now.
  answerer_.Then([](const SeenDialog &d) {
    Enter(d.hwnd, {"NEW.PRN", nullptr, nullptr, nullptr});
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  answerer_.Press(IDYES);
  Command(IDM_EDITQUEUE);

  EXPECT_EQ(answerer_.seen().size(), 5u);
  EXPECT_STREQ(queues[0].spoolfile, "NEW.PRN");
  EXPECT_FALSE(HasPort("OLD.PRN"));
  EXPECT_TRUE(HasPort("NEW.PRN"));
  EXPECT_STREQ(queues[0].winprinter, "");
  EXPECT_EQ(queuelistchanged, 1);
}

TEST_F(QueueDialogTest, EditKeepsWhatTheDispatchCycleChangedMeanwhile) {
  AddQueue("LASER.PRN");
  SelectQueue(0);
  answerer_.Then([](const SeenDialog &d) {
    // While the dialog is open, the queue is disabled, a file is queued and
    // counted, as the dispatch cycle does.
    EnableDisableQueue(0, 0);
    EnqueueSpoolFile(0, "LP1.TMP");
    queues[0].spoolsuccess = 4;
    queues[0].spoolfail = 1;
    queues[0].tries = 2;
    Enter(d.hwnd, {nullptr, nullptr, "newhost", nullptr});
    DialogAnswerer::Click(d.hwnd, IDOK);
  });
  Command(IDM_EDITQUEUE);

  const qlist &q = queues[0];
  EXPECT_STREQ(q.host, "newhost");
  EXPECT_EQ(q.enabled, 0);
  EXPECT_EQ(q.filestospool, 1);
  ASSERT_NE(q.hspoolqroot, nullptr);
  EXPECT_STREQ(q.hspoolqroot->spoolfile, "LP1.TMP");
  EXPECT_EQ(q.hspoolqtail, q.hspoolqroot);
  EXPECT_EQ(q.spoolsuccess, 4);
  EXPECT_EQ(q.spoolfail, 1);
  EXPECT_EQ(q.tries, 2);
}

TEST_F(QueueDialogTest, DeleteAsksFirstAndNamesPendingFiles) {
  AddQueue("BUSY.PRN");
  AddQueue("IDLE.PRN");
  const SHORT busy = QueueIndex("BUSY.PRN");
  queues[busy].enabled = 0;  // its files wait: nothing is sent meanwhile
  for (const char *name : {"LP1.TMP", "LP2.TMP", "LP3.TMP"}) {
    FILE *file = fopen(SpoolPath(name).c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EnqueueSpoolFile(busy, name);
  }
  SelectQueue(busy);
  answerer_.Press(IDNO);
  Command(IDM_DELETEQUEUE);
  ASSERT_EQ(queuenum, 2);

  queuelistchanged = 0;
  SelectQueue(QueueIndex("IDLE.PRN"));
  answerer_.Press(IDYES);
  Command(IDM_DELETEQUEUE);

  const std::vector<SeenDialog> &seen = answerer_.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text,
            "There are still unspooled files. Do you really want to delete this queue?");
  EXPECT_EQ(seen[1].text, "Do you really want to delete this queue?");
  for (const SeenDialog &question : seen) {
    EXPECT_EQ(question.caption, "Ardenvale");
    EXPECT_EQ(question.owner, hwnd);
    EXPECT_EQ(question.icon, nullptr);
    EXPECT_EQ(question.buttons.size(), 2u);
  }
  ASSERT_EQ(queuenum, 1);
  EXPECT_STREQ(queues[0].spoolfile, "BUSY.PRN");
  EXPECT_EQ(queues[0].filestospool, 3);
  EXPECT_EQ(queuelistchanged, 1);
  EXPECT_EQ(selectedqueue, 0);
}

}  // namespace
