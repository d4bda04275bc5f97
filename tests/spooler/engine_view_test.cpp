// The engine on its own: linked without the window and its resources, with a
// view that records what the engine reports and answers its questions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "directory_tree.h"
#include "engine.h"
#include "ini_fixture.h"
#include "winsock_env.h"

namespace {

// What the engine told, one line per report.
class RecordingView : public SpoolerView {
public:
  std::vector<std::string> reports;
  int answer = IDYES;  // to every question

  void QueuesChanged(SHORT fromq, SHORT toq) override {
    Record("queues " + std::to_string(fromq) + "-" + std::to_string(toq));
  }
  void QueueTableChanged() override { Record("table"); }
  void TransferChanged() override { Record(TransferRunning() ? "sending" : "sent"); }
  void PendingTotalChanged() override { Record("pending " + std::to_string(totalfilestospool)); }
  int Tell(HWND, UINT, const char *text) override {
    Record(std::string("tell ") + text);
    return answer;
  }
  void TellSendError(LPRINFO *, DWORD result) override {
    Record("send error " + std::to_string(result));
  }
  bool ChooseSpoolDirectory() override { return false; }
  bool ChooseQueueSetupFile() override { return false; }

  bool Saw(const std::string &report) const {
    for (const std::string &r : reports) {
      if (r == report) return true;
    }
    return false;
  }
  // The reports that start with prefix, in order.
  std::vector<std::string> Starting(const std::string &prefix) const {
    std::vector<std::string> found;
    for (const std::string &r : reports) {
      if (r.compare(0, prefix.size(), prefix) == 0) found.push_back(r);
    }
    return found;
  }

private:
  void Record(const std::string &report) { reports.push_back(report); }
};

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  if (OnEngineMessage(message, wParam, lParam, &result)) return result;
  return DefWindowProcA(window, message, wParam, lParam);
}

class EngineViewTest : public ::testing::Test {
protected:
  RecordingView view;
  ScopedIniSection quentaro_{"Quentaro"};  // the user name every job carries

  void SetUp() override {
    quentaro_.Set("user", "alice");
    SetSpoolerView(&view);
    if (hwnd == nullptr) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = EngineWindowProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "engine-test";
      RegisterClassA(&wc);
      // A message-only window: the engine's timers and messages need one, the
      // screen does not.
      hwnd = CreateWindowA("engine-test", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
      ASSERT_NE(hwnd, nullptr);
    }
    CreateDirectoryA("C:\\ARDTEST", nullptr);
    snprintf(ws_spooldir, sizeof ws_spooldir, "C:\\ARDTEST\\engine-%lu\\",
             GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(ws_spooldir, nullptr));
    lstrcpyA(modulename, "TOLVANE.EXE");
    ws_maxtries = 5;
    ws_watchspooldir = 0;
    blockLPR = 1;
    pendinglistloaded = 1;
  }
  void TearDown() override {
    blockLPR = 1;
    Pump();
    RemovePorts();
    queuenum = 0;
    totalfilestospool = 0;
    RemoveDirectoryTree(ws_spooldir);
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // Adds a queue of the real LPD server's queue lp at host; its index.
  static SHORT AddQueue(const char *spoolfile, const char *host) {
    qlist q{};
    lstrcpyA(q.spoolfile, spoolfile);
    lstrcpyA(q.host, host);
    lstrcpyA(q.qname, "lp");
    q.type = 'l';
    EXPECT_EQ(CreateQueue(q), 1);
    return FindQueue(spoolfile);
  }
  // A printed file queued as taken over.
  static void Queue(SHORT q, const char *name, const char *content) {
    std::ofstream(std::string(ws_spooldir) + name, std::ios::binary) << content;
    ASSERT_EQ(EnqueueSpoolFile(q, name), 0);
  }
  static bool Exists(const char *name) {
    return GetFileAttributesA((std::string(ws_spooldir) + name).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }
  static void SendUntilDone() {
    blockLPR = 0;
    PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
    const DWORD start = GetTickCount();
    while ((totalfilestospool > 0 && queues[0].enabled) || TransferRunning()) {
      ASSERT_LT(GetTickCount() - start, 20000u);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      Pump();
    }
  }
};

TEST_F(EngineViewTest, ASendIsReportedAsItGoes) {
  if (std::getenv("ARDENVALE_LPD_SPOOL") == nullptr) GTEST_SKIP() << "no real LPD server";
  const SHORT q = AddQueue("EV.PRN", "127.0.0.2");
  Queue(q, "LP1.TMP", std::string(100000, 'x').c_str());
  EXPECT_EQ(view.Starting("pending"), std::vector<std::string>{"pending 1"});
  view.reports.clear();
  SendUntilDone();
  EXPECT_EQ(queues[q].spoolsuccess, 1);
  EXPECT_FALSE(Exists("LP1.TMP"));
  // The transfer begins and ends once; the total falls to 0 while it ends.
  EXPECT_EQ(view.Starting("s"), (std::vector<std::string>{"sending", "sent"}));
  EXPECT_EQ(view.Starting("pending"), std::vector<std::string>{"pending 0"});
  EXPECT_TRUE(view.Saw("queues 0-0"));
  EXPECT_TRUE(view.Starting("tell").empty());
}

TEST_F(EngineViewTest, FailuresUpToTheLimitAreToldAndDisableTheQueue) {
  // Nothing listens on port 515 of this address: every attempt fails at once.
  const SHORT q = AddQueue("EV.PRN", "127.0.0.9");
  ws_maxtries = 2;
  Queue(q, "LP1.TMP", "job");
  SendUntilDone();
  EXPECT_EQ(queues[q].enabled, 0);
  EXPECT_EQ(queues[q].spoolfail, 1);
  EXPECT_EQ(queues[q].filestospool, 1);
  EXPECT_TRUE(Exists("LP1.TMP"));
  ASSERT_EQ(view.Starting("send error").size(), 1u);
  EXPECT_TRUE(view.Saw("tell This was the 2. spool error with the recent spool file of queue lp. "
                       "Queue is disabled."));
}

TEST_F(EngineViewTest, TheTableAndTheDirectoryStayWhileAFileIsPending) {
  const SHORT q = AddQueue("EV.PRN", "127.0.0.2");
  queues[q].enabled = 0;
  Queue(q, "LP1.TMP", "job");
  char spooldir[sizeof ws_spooldir];
  lstrcpyA(spooldir, ws_spooldir);
  lstrcpyA(ws_inifile, "C:\\ARDTEST\\none.qs");
  EXPECT_EQ(LoadQueueSetup(), kQueueSetupRefused);
  EXPECT_FALSE(ChangeSpoolDirectory("C:\\ARDTEST\\"));
  EXPECT_EQ(queuenum, 1);
  EXPECT_STREQ(ws_spooldir, spooldir);
  EXPECT_TRUE(view.Saw(
      "tell Spool files are pending or being sent, so the spool directory is not changed. "
      "Please try again when they have been sent or deleted."));
  EXPECT_FALSE(view.Saw("table"));
}

TEST_F(EngineViewTest, TheFileBeingSentIsDeletedWhenTheTransferEnds) {
  const SHORT q = AddQueue("EV.PRN", "127.0.0.2");
  Queue(q, "LP1.TMP", "job");
  BeginTransfer(q, queues[q].hspoolqroot);
  view.answer = IDYES;  // terminate the running job
  ASSERT_EQ(DelSpoolfile(q, q, 1), 1);
  EXPECT_EQ(totalfilestospool, 0);
  EXPECT_TRUE(Exists("LP1.TMP"));  // the library still has it open
  EXPECT_EQ(EndTransfer(), nullptr);
  EXPECT_FALSE(Exists("LP1.TMP"));
}

}  // namespace
