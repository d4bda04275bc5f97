// The dispatch cycle: the one-second timer, send attempts, cancelling a
// transfer, enabling and disabling queues.
#include <cstring>

#include "engine.h"
#include "vorn.h"

DWORD oldelapsed = 0;
DWORD timercount = 0;
SHORT blockLPR = 0;
SHORT inkilltaskprompt = 0;

namespace {

Transfer transfer{};

DWORD Seconds(SHORT setting) { return static_cast<DWORD>(static_cast<LONG>(setting)); }

// A queue whose first file is still settling keeps its precedence: nothing is
// sent until it has settled.
SHORT FirstQueueWithWork() {
  for (SHORT q = 0; q < queuenum; q++) {
    if (!queues[q].enabled || queues[q].filestospool == 0) continue;
    return queues[q].hspoolqroot->state == kSpoolReady ? q : -1;
  }
  return -1;
}

void FillRequest(LPRINFO *info, const qlist &queue, const char *spoolfile, char *servertext,
                 SHORT servertextsize) {
  info->structsize = sizeof *info;
  info->hwndrequest = hwnd;
  info->notifymsg = WM_LPRNOTIFY;
  info->flags = queue.bannerpage ? LPR_BANNER : 0;
  lstrcpynA(info->hostname, queue.host, sizeof info->hostname);
  lstrcpynA(info->queuename, queue.qname, sizeof info->queuename);
  SpoolPath(info->filename, sizeof info->filename, spoolfile);
  info->filetype = queue.type;
  info->lperrstring = servertext;
  info->lperrstringsize = servertextsize;
}

bool HostFitsRequest(SHORT q) {
  if (strlen(queues[q].host) <= kMaxRequestHost) return true;
  EnableDisableQueue(q, 0);
  SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                 "The host name %s of queue %s is longer than %d characters, so no file can be "
                 "sent to it. Queue is disabled; its spool files stay queued.",
                 queues[q].host, queues[q].spoolfile, static_cast<int>(kMaxRequestHost));
  return false;
}

void BookFailure(SHORT q, LPRINFO *info, DWORD result) {
  if (queues[q].tries < ws_maxtries) return;
  queues[q].spoolfail++;
  queues[q].tries = 0;
  EnableDisableQueue(q, 0);
  if (windowdestroyed) return;
  char qname[20];
  lstrcpynA(qname, queues[q].qname, sizeof qname);
  View().TellSendError(info, result);
  SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                 "This was the %d. spool error with the recent spool file of queue %s. Queue is "
                 "disabled.",
                 ws_maxtries, qname);
}

}  // namespace

const Transfer &CurrentTransfer() { return transfer; }

bool TransferRunning() { return transfer.spoolfile[0] != '\0'; }

SHORT TransferQueue() { return TransferRunning() ? FindQueue(transfer.spoolfile) : -1; }

void BeginTransfer(SHORT q, spoolfileq *node) {
  lstrcpynA(transfer.spoolfile, queues[q].spoolfile, sizeof transfer.spoolfile);
  transfer.node = node;
  transfer.serial++;
  transfer.waited = 0;
  transfer.progress = 0;
}

spoolfileq *EndTransfer() {
  spoolfileq *sent = transfer.node;
  transfer.spoolfile[0] = '\0';
  transfer.node = nullptr;
  if (transfer.deleteafter[0] != '\0') {
    char path[MAX_PATH];
    SpoolPath(path, sizeof path, transfer.deleteafter);
    DeleteFileA(path);
    transfer.deleteafter[0] = '\0';
  }
  return sent;
}

bool ReleaseTransferNode(spoolfileq *node) {
  if (node == nullptr || node != transfer.node) return false;
  lstrcpynA(transfer.deleteafter, node->spoolfile, sizeof transfer.deleteafter);
  transfer.node = nullptr;
  return true;
}

bool RefuseWhileFilesInUse(const char *refused) {
  QueueTakenOver();  // a file the watch has just taken over counts
  if (totalfilestospool == 0 && !TransferRunning()) return false;
  SpoolerMessage(hwnd, MB_OK | MB_ICONEXCLAMATION,
                 "Spool files are pending or being sent, so %s. Please try again when they "
                 "have been sent or deleted.",
                 refused);
  return true;
}

SHORT SetLPRTimer() {
  oldelapsed = GetTickCount();
  timercount = 0;
  if (SetTimer(hwnd, 1, 1000, nullptr) == 0) {
    SpoolerMessage(hwnd, MB_OK | MB_ICONEXCLAMATION, "No more timers available");
    return -1;
  }
  return 0;
}

void OnTimer() {
  // The part of a second not counted now is counted by the next message, so
  // that a timer firing a little early loses nothing. The clock moves before
  // the prompts and scans below, whose own timer messages count their time.
  const DWORD now = GetTickCount();
  const DWORD elapsed = (now - oldelapsed) / 1000;
  oldelapsed += elapsed * 1000;
  if (TransferRunning() && !inkilltaskprompt) {
    inkilltaskprompt = 1;
    transfer.waited += elapsed;
    if (transfer.waited >= Seconds(ws_taskwaitsec)) {
      const DWORD serial = transfer.serial;
      if (SpoolerMessage(hwnd, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION,
                         "Spooling takes quite long to complete. Cancel?") == IDYES &&
          TransferRunning() && serial == transfer.serial) {
        KillLPRTask(1);
      }
      // The count restarts from the answer: the time the prompt was open
      // (and its closing) counts for nothing.
      transfer.waited = 0;
      oldelapsed = GetTickCount();
    }
    inkilltaskprompt = 0;
  }
  timercount += elapsed;
  if (ws_timerdelay != 0 && timercount >= Seconds(ws_timerdelay)) {
    SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
    SendMessageA(hwnd, WM_SENDSPOOL, 0, 0);
    timercount = 0;
  }
}

void OnProgress(LPARAM lParam) {
  if (!TransferRunning()) return;
  transfer.progress = static_cast<SHORT>(LOWORD(lParam));
  const SHORT q = TransferQueue();
  View().QueuesChanged(q, q);
}

SHORT LPRSpoolFile() {
  if (TransferRunning() || blockLPR != 0) return -1;
  SHORT q = FirstQueueWithWork();
  if (q < 0) return 0;
  if (!HostFitsRequest(q)) {
    PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
    return 0;
  }
  // The list file names the file before it goes out (it does already, unless a
  // write failed since).
  if (!PendingListCurrent()) KeepPendingListCurrent();
  char spoolfile[13];
  GetTopSpoolFile(q, spoolfile, 0);
  BeginTransfer(q, queues[q].hspoolqroot);
  queues[q].tries++;
  View().TransferChanged();

  LPRINFO info{};
  char servertext[300] = "";
  FillRequest(&info, queues[q], spoolfile, servertext, sizeof servertext);
  DWORD result = LPRSENDFILE(&info);
  // The table may have changed meanwhile: the queue is found by its name.
  q = TransferQueue();
  spoolfileq *sent = EndTransfer();

  if (q >= 0 && result == 0) {
    queues[q].spoolsuccess++;
    queues[q].tries = 0;
    // Only the file that went out is removed, should the user have deleted it.
    if (sent != nullptr && queues[q].hspoolqroot == sent) GetTopSpoolFile(q, nullptr, 1);
  } else if (q >= 0) {
    BookFailure(q, &info, result);
  }
  if (windowdestroyed) {
    EndAfterTransfer();
    return 0;
  }
  View().TransferChanged();
  PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  return 0;
}

void KillLPRTask(SHORT disableq) {
  LPRCANCEL(hwnd);
  const SHORT q = TransferQueue();
  if (disableq && q >= 0) {
    EnableDisableQueue(q, 0);
    SpoolerMessage(hwnd, MB_OK,
                   "LPR Task has been killed. The corresponding queue has been disabled.");
  }
  View().TransferChanged();
}

SHORT EnableDisableQueue(SHORT qnum, SHORT status) {
  qlist &q = queues[qnum];
  q.enabled = status < 0 ? !q.enabled : status != 0;
  View().QueuesChanged(qnum, qnum);
  if (q.enabled) PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  KeepPendingListCurrent();
  return q.enabled;
}

bool OnEngineMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
  *result = 0;
  switch (message) {
    case WM_TIMER:
      if (wParam == kSettleTimer) {
        OnSettleTimer();
      } else {
        OnTimer();
        RefreshChangedConnections();
      }
      return true;
    case WM_LISTUNWRITTEN:
      OnListUnwritten();
      return true;
    case WM_TAKENOVER:
      *result = OnTakeoverNotice();
      return true;
    case WM_SCANSPOOL:
      CheckSpoolFiles();
      return true;
    case WM_SENDSPOOL:
      LPRSpoolFile();
      return true;
    case WM_LPRNOTIFY:
      OnProgress(lParam);
      return true;
    case WM_WININICHANGE:
      OnWinIniChange(lParam);
      return true;
    case WM_SPOOLERSTATUS:
      *result = OnSpoolerStatus(hwnd, wParam, lParam);
      return true;
  }
  return false;
}
