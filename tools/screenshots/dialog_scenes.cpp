// Scenes of the queue definition, Timer Setup, About, remote status and job
// removal dialogs. The remote status scenes list the queue lp of the test bed's
// LPD server (ARDENVALE_LPD_HOST) with two jobs that the scene prints there and
// removes again when it ends.
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resource.h"
#include "scene.h"
#include "vorn.h"

namespace {

constexpr char kJobOwner[] = "alice";

const char *ServerHost() {
  const char *host = std::getenv("ARDENVALE_LPD_HOST");
  return host != nullptr ? host : "127.0.0.2";
}

// A request record of the scene's own: the main window asks, on queue lp.
LPRINFO SceneRequest() {
  LPRINFO info{};
  info.structsize = sizeof info;
  info.hwndrequest = hwnd;
  snprintf(info.hostname, sizeof info.hostname, "%s", ServerHost());
  snprintf(info.queuename, sizeof info.queuename, "lp");
  return info;
}

// Two jobs of the scene's user on the server; removed by owner when the scene ends.
void QueueTwoJobs() {
  WSADATA wsadata;
  WSAStartup(MAKEWORD(1, 1), &wsadata);
  static char olduser[100];
  GetProfileStringA("Quentaro", "user", "", olduser, sizeof olduser);
  WriteProfileStringA("Quentaro", "user", kJobOwner);
  const char *const files[] = {"C:\\ARDSHOTS\\REPORT.TXT", "C:\\ARDSHOTS\\MEMO.TXT"};
  for (const char *path : files) {
    FILE *file = fopen(path, "w");
    if (file == nullptr) continue;
    fputs("A page for the remote status dialog.\n", file);
    fclose(file);
    LPRINFO info = SceneRequest();
    info.filetype = 'l';
    snprintf(info.filename, sizeof info.filename, "%s", path);
    LPRSENDFILE(&info);
  }
  AtSceneEnd([] {
    char owner[sizeof kJobOwner];
    memcpy(owner, kJobOwner, sizeof owner);
    LPRINFO info = SceneRequest();
    info.lpjobstoremove = owner;
    LPRREMOVEJOB(&info);
    WriteProfileStringA("Quentaro", "user", olduser[0] != '\0' ? olduser : nullptr);
  });
}

void RemoteQueueSelected() {
  SceneSettings();
  SceneQueues(3);
  snprintf(queues[0].qname, sizeof queues[0].qname, "lp");
  snprintf(queues[0].host, sizeof queues[0].host, "%s", ServerHost());
  SelectQueue(0);
  ShowMainWindow();
  QueueTwoJobs();
}

// Presses "Remove remote jobs" once the status dialog has its listing.
void CALLBACK OpenRemovalWhenListed(HWND, UINT, UINT_PTR timer, DWORD) {
  char caption[80];
  snprintf(caption, sizeof caption, "Status of lp@%s", ServerHost());
  const HWND status = FindWindowA(nullptr, caption);
  if (status == nullptr || SendDlgItemMessageA(status, IDC_LPQLIST, LB_GETSEL, 0, 0) <= 0) return;
  KillTimer(nullptr, timer);
  PostMessageA(status, WM_COMMAND, MAKEWPARAM(IDC_REMOVEJOBS, BN_CLICKED), 0);
}

}  // namespace

SCENE(queue_edit, "the queue definition dialog on the first of 3 queues") {
  SceneSettings();
  SceneQueues(3);
  queues[0].type = 'l';
  SelectQueue(0);
  ShowMainWindow();
  EditQueueDialog(&queues[0], 0);
}

SCENE(timing, "the Timer Setup dialog with the default timing values") {
  SceneSettings();
  SceneQueues(3);
  ws_timerdelay = 10;
  ws_taskwaitsec = 30;
  ws_maxtries = 5;
  ShowMainWindow();
  DialogBoxA(mainhinstance, "DLGTIMER", hwnd, DLGSETTIMERPROC);
}

SCENE(about, "the About box with the versions of the program and both libraries") {
  SceneSettings();
  SceneQueues(3);
  ShowMainWindow();
  DialogBoxA(mainhinstance, "DLGABOUT", hwnd, DLGABOUTPROC);
}

SCENE(remote_status, "the remote status of queue lp on the test bed's LPD server, 2 jobs queued") {
  RemoteQueueSelected();
  ShowQueueStatus(selectedqueue);
}

SCENE(job_removal, "the job removal dialog over the remote status of queue lp") {
  RemoteQueueSelected();
  SetTimer(nullptr, 0, 100, OpenRemovalWhenListed);
  ShowQueueStatus(selectedqueue);
}
