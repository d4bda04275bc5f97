// The remote queue's listing in a list box, and the removal of remote jobs
// named in it. Both requests go to the remote queue of the selected queue.
#include <cstdio>
#include <cstring>

#include "resource.h"
#include "ui.h"
#include "vorn.h"

char jobstoremove[100] = "";
char lprerror[300] = "";

namespace {

LPRINFO lpqinfo;    // the status dialog's request
LPRINFO lprminfo;   // the removal dialog's request

// The library pumps messages while a request waits on the network, so the
// buttons stay live: a second request from the same dialog would collide with
// the one under way. While one runs, the buttons that start another do nothing.
bool requestrunning = false;
// Set when the status dialog is closed while its listing runs: the listing is
// cancelled, and its failure is no news to the user.
bool statusclosed = false;

// The selected queue, when a request can carry its host name; otherwise null,
// after telling the user why nothing is asked.
const qlist *RequestQueue(HWND owner) {
  if (selectedqueue < 0 || selectedqueue >= queuenum) return nullptr;
  const qlist &q = queues[selectedqueue];
  if (strlen(q.host) > kMaxRequestHost) {
    SpoolerMessage(owner, MB_OK | MB_ICONINFORMATION,
                   "The remote host name %s is too long: a request carries at most %u "
                   "characters of it. Please shorten it in the queue definition.",
                   q.host, static_cast<unsigned>(kMaxRequestHost));
    return nullptr;
  }
  return &q;
}

bool FillRequest(LPRINFO *info, HWND requester) {
  const qlist *q = RequestQueue(requester);
  if (q == nullptr) return false;
  memset(info, 0, sizeof *info);
  info->structsize = sizeof *info;
  info->hwndrequest = requester;
  snprintf(info->hostname, sizeof info->hostname, "%s", q->host);
  snprintf(info->queuename, sizeof info->queuename, "%s", q->qname);
  return true;
}

bool FillStatusRequest(HWND hDlg) {
  if (!FillRequest(&lpqinfo, hDlg)) return false;
  lpqinfo.hwndresult = GetDlgItem(hDlg, IDC_LPQLIST);
  lpqinfo.flags = LPQ_LISTBOX;
  return true;
}

void InitStatusDialog(HWND hDlg) {
  if (!FillStatusRequest(hDlg)) {
    EndDialog(hDlg, 0);
    return;
  }
  PostMessageA(hDlg, WM_LPQQUERY, 0, 0);
  char caption[80];
  snprintf(caption, sizeof caption, "Status of %s@%s", lpqinfo.queuename, lpqinfo.hostname);
  SetWindowTextA(hDlg, caption);
  // Fixed pitch keeps the listing's columns; lines wider than the box scroll.
  const HWND list = GetDlgItem(hDlg, IDC_LPQLIST);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(SYSTEM_FIXED_FONT)),
               TRUE);
  RECT rect;
  GetWindowRect(list, &rect);
  SendMessageA(list, LB_SETHORIZONTALEXTENT, 2 * (rect.right - rect.left), 0);
  SetFocus(list);
}

// Lists the remote queue anew; a failure is shown and closes the dialog.
void RunQuery(HWND hDlg) {
  if (!FillStatusRequest(hDlg)) {
    EndDialog(hDlg, 0);
    return;
  }
  requestrunning = true;
  statusclosed = false;
  const DWORD rc = LPRQUERY(&lpqinfo);
  requestrunning = false;
  if (statusclosed) return;
  if (rc != 0) {
    LPRERRORMESSAGEBOX(hDlg, &lpqinfo, rc, "Error during LPQ");
    EndDialog(hDlg, 0);
    return;
  }
  const HWND list = GetDlgItem(hDlg, IDC_LPQLIST);
  SetFocus(list);
  SendMessageA(list, LB_SETSEL, FALSE, -1);
  SendMessageA(list, LB_SETSEL, TRUE, 0);
}

void OpenRemovalDialog(HWND hDlg) {
  GetFirstIntegers(GetDlgItem(hDlg, IDC_LPQLIST), jobstoremove, sizeof jobstoremove);
  if (DialogBoxA(mainhinstance, "REMOVEJOBS", hDlg, DLGLPRM) > 0)
    SendMessageA(hDlg, WM_LPQQUERY, 0, 0);
}

// Sends the job list as the user left it (also an empty one) and shows the
// outcome: the library's error, or the server's reply when it said anything.
void RemoveJobs(HWND hDlg) {
  GetDlgItemTextA(hDlg, IDC_JOBSTOREMOVE, jobstoremove, sizeof jobstoremove);
  if (!FillRequest(&lprminfo, hDlg)) return;
  lprminfo.lpjobstoremove = jobstoremove;
  lprminfo.lperrstring = lprerror;
  lprminfo.lperrstringsize = sizeof lprerror;
  requestrunning = true;
  const DWORD rc = LPRREMOVEJOB(&lprminfo);
  requestrunning = false;
  if (rc != 0)
    LPRERRORMESSAGEBOX(hDlg, &lprminfo, rc, "Error during LPRM");
  else if (lprerror[0] != '\0')
    MessageBoxA(hDlg, lprerror, "LPRM Server Reply", MB_OK);
}

}  // namespace

SHORT ShowQueueStatus(SHORT /*qnum: the selected queue, which the dialog reads itself*/) {
  if (RequestQueue(hwnd) != nullptr)
    DialogBoxA(mainhinstance, "LPQRESULT", hwnd, DLGLPQRESULT);
  return 0;
}

INT_PTR CALLBACK DLGLPQRESULT(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      InitStatusDialog(hDlg);
      return FALSE;  // the focus is on the list
    case WM_LPQQUERY:
      if (!requestrunning) RunQuery(hDlg);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
          if (requestrunning) {
            statusclosed = true;
            LPRCANCEL(hDlg);
          }
          EndDialog(hDlg, 0);
          return TRUE;
        case IDC_REMOVEJOBS:
          if (!requestrunning) OpenRemovalDialog(hDlg);
          return TRUE;
        case IDC_REFRESH:
          if (!requestrunning) SendMessageA(hDlg, WM_LPQQUERY, 0, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

INT_PTR CALLBACK DLGLPRM(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(hDlg, IDC_JOBSTOREMOVE, EM_LIMITTEXT, sizeof jobstoremove - 1, 0);
      SetDlgItemTextA(hDlg, IDC_JOBSTOREMOVE, jobstoremove);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (requestrunning) return TRUE;
          RemoveJobs(hDlg);
          EndDialog(hDlg, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}
