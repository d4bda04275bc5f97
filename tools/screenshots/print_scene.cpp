// A scene of the whole way of a print job: a Windows program prints a page
// through a real printer on a queue's port, the spooler's timed scan takes the
// file over and sends it to the real LPD server of the test bed.
#include <winsock2.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "ini_fixture.h"
#include "scene.h"
#include "wine_printer.h"

namespace {

constexpr SHORT kSentQueue = 0;
constexpr DWORD kMostWaitMs = 20000;  // the script gives a scene 30 seconds to stand

DWORD holdstart = 0;

bool JobDone() {
  return queues[kSentQueue].spoolsuccess != 0 || queues[kSentQueue].spoolfail != 0 ||
         GetTickCount() - holdstart > kMostWaitMs;
}

// The scene stands once its watch timer (a thread timer) first fires; until the
// job has gone out, that timer's messages are taken out of whichever loop
// fetches them, the library's own transfer loop included.
LRESULT CALLBACK HoldWatch(int code, WPARAM wParam, LPARAM lParam) {
  auto *msg = reinterpret_cast<MSG *>(lParam);
  if (code == HC_ACTION && wParam == PM_REMOVE && msg->message == WM_TIMER &&
      msg->hwnd == nullptr && !JobDone()) {
    msg->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void HoldSceneUntilJobDone() {
  holdstart = GetTickCount();
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, HoldWatch, nullptr, GetCurrentThreadId());
  if (hook != nullptr) AtSceneEnd([hook] { UnhookWindowsHookEx(hook); });
}

void DefineServerQueue() {
  const char *host = std::getenv("ARDENVALE_LPD_HOST");
  if (host == nullptr) host = "127.0.0.2";
  qlist q{};
  strcut(q.qname, sizeof q.qname, "lp", 2);
  strcut(q.host, sizeof q.host, host, strlen(host));
  strcut(q.spoolfile, sizeof q.spoolfile, "LASER.PRN", 9);
  q.type = 'l';
  CreateQueue(q);
  AdjustWindow();
}

}  // namespace

SCENE(printed_job_sent, "a page printed through a Wine printer, taken over and sent to LPRng") {
  WSADATA wsadata;
  if (WSAStartup(MAKEWORD(1, 1), &wsadata) == 0) AtSceneEnd([] { WSACleanup(); });
  auto identity = std::make_shared<ScopedIniSection>("Quentaro");
  identity->Set("user", "alice");
  AtSceneEnd([identity]() mutable { identity.reset(); });

  SceneSettings();
  DefineServerQueue();
  char port[kPortRoom];
  if (!FormPortName(queues[kSentQueue].spoolfile, port)) return;
  DeleteFileA(port);  // what an earlier run may have left in the port
  auto printer = std::make_shared<ScopedWinePrinter>("Office Laser", port);
  AtSceneEnd([printer]() mutable { printer.reset(); });
  printer->MakeDefault();
  GetAllQueueConnections();
  SelectQueue(kSentQueue);
  ShowMainWindow();

  HoldSceneUntilJobDone();
  printer->PrintPage("Quarterly report, page 1");
  ws_timerdelay = 1;
  oldelapsed = GetTickCount();
  SetLPRTimer();
}
