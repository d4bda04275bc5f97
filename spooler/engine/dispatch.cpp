// The dispatch cycle: the one-second timer, send attempts, cancelling a
// transfer, enabling and disabling queues.
#include <cstring>

#include "resource.h"
#include "ui.h"
#include "vorn.h"

DWORD oldelapsed = 0;
DWORD timercount = 0;
DWORD taskwaittime = 0;
SHORT waitfortaskend = 0;
SHORT blockLPR = 0;
SHORT inkilltaskprompt = 0;
SHORT sendprogress = 0;
spoolfileq *sendingnode = nullptr;

namespace {

// Counts transfers, so that a prompt can tell whether the transfer it asked
// about is still the one running.
DWORD transferserial = 0;
// A file taken off its list while it was being sent, deleted when the
// transfer has ended and the library has let go of it.
char deleteaftertransfer[13] = "";

void EndTransfer() {
  sendingnode = nullptr;
  if (deleteaftertransfer[0] == '\0') return;
  char path[MAX_PATH];
  SpoolPath(path, sizeof path, deleteaftertransfer);
  DeleteFileA(path);
  deleteaftertransfer[0] = '\0';
}

DWORD Seconds(SHORT setting) { return static_cast<DWORD>(static_cast<LONG>(setting)); }

void ShowTransferState(bool running) {
  EnableMenuCommand(IDM_SCANQUEUES, !running);
  EnableMenuCommand(IDM_KILLLPRTASK, running);
  RedisplayWindow(hwnd);
}

// A queue whose first file is still settling keeps its precedence: nothing is
// sent until it has settled. One whose first file is only reserved (its writer
// is still at work) has nothing taken over yet.
SHORT FirstQueueWithWork() {
  for (SHORT q = 0; q < queuenum; q++) {
    if (!queues[q].enabled || queues[q].filestospool == 0) continue;
    switch (queues[q].hspoolqroot->state) {
      case kSpoolReady: return q;
      case kSpoolSettling: return -1;
      case kSpoolReserved: break;
    }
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
  LPRERRORMESSAGEBOX(hwnd, info, result, "Sending a print job");
  SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                 "This was the %d. spool error with the recent spool file of queue %s. Queue is "
                 "disabled.",
                 ws_maxtries, qname);
}

}  // namespace

bool RefuseWhileFilesInUse(const char *refused) {
  if (totalfilestospool == 0 && curspoolqueue < 0 && !waitfortaskend &&
      deleteaftertransfer[0] == '\0') {
    return false;
  }
  SpoolerMessage(hwnd, MB_OK | MB_ICONEXCLAMATION,
                 "Spool files are pending or being sent, so %s. Please try again when they "
                 "have been sent or deleted.",
                 refused);
  return true;
}

void PutOffUntilTransferEnds(const char *spoolfile) {
  lstrcpynA(deleteaftertransfer, spoolfile, sizeof deleteaftertransfer);
}

SHORT SetLPRTimer() {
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
  if (waitfortaskend && !inkilltaskprompt) {
    inkilltaskprompt = 1;
    taskwaittime += elapsed;
    if (taskwaittime >= Seconds(ws_taskwaitsec)) {
      DWORD transfer = transferserial;
      if (SpoolerMessage(hwnd, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION,
                         "Spooling takes quite long to complete. Cancel?") == IDYES &&
          curspoolqueue >= 0 && transfer == transferserial) {
        KillLPRTask(1);
      }
      // The count restarts from the answer: the time the prompt was open
      // (and its closing) counts for nothing.
      taskwaittime = 0;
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
  if (!waitfortaskend) return;
  sendprogress = static_cast<SHORT>(LOWORD(lParam));
  DisplayQueueData(curspoolqueue, curspoolqueue);
}

SHORT LPRSpoolFile() {
  if (curspoolqueue >= 0 || blockLPR != 0) return -1;
  SHORT q = FirstQueueWithWork();
  if (q < 0) return 0;
  if (!HostFitsRequest(q)) {
    PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
    return 0;
  }
  // The list file names the file before it goes out.
  KeepPendingListCurrent();
  char spoolfile[13];
  GetTopSpoolFile(q, spoolfile, 0);
  sendingnode = queues[q].hspoolqroot;
  transferserial++;
  waitfortaskend = 1;
  taskwaittime = 0;
  curspoolqueue = q;
  queues[q].tries++;
  sendprogress = 0;
  ShowTransferState(true);

  LPRINFO info{};
  char servertext[300] = "";
  FillRequest(&info, queues[q], spoolfile, servertext, sizeof servertext);
  DWORD result = LPRSENDFILE(&info);
  // The table may have changed meanwhile; curspoolqueue moved with the queue.
  q = curspoolqueue;
  curspoolqueue = -1;

  if (q >= 0 && result == 0) {
    queues[q].spoolsuccess++;
    queues[q].tries = 0;
    // Only the file that went out is removed, should the user have deleted it.
    if (sendingnode != nullptr && queues[q].hspoolqroot == sendingnode) {
      GetTopSpoolFile(q, nullptr, 1);
    }
  } else if (q >= 0) {
    BookFailure(q, &info, result);
  }
  EndTransfer();
  waitfortaskend = 0;
  if (windowdestroyed) {
    EndAfterTransfer();
    return 0;
  }
  ShowTransferState(false);
  PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  return 0;
}

void KillLPRTask(SHORT disableq) {
  LPRCANCEL(hwnd);
  if (disableq && curspoolqueue >= 0) {
    EnableDisableQueue(curspoolqueue, 0);
    SpoolerMessage(hwnd, MB_OK,
                   "LPR Task has been killed. The corresponding queue has been disabled.");
  }
  ShowTransferState(false);
}

SHORT EnableDisableQueue(SHORT qnum, SHORT status) {
  qlist &q = queues[qnum];
  q.enabled = status < 0 ? !q.enabled : status != 0;
  DisplayQueueData(qnum, qnum);
  if (q.enabled) PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  SelectQueue(selectedqueue);
  KeepPendingListCurrent();
  return q.enabled;
}
