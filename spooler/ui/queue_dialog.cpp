// The queue definition dialog: a new queue, an edited queue, and the question
// before a queue is deleted. The dialog keeps the WIN.INI port entries in step
// with the local spool file names.
#include <cstring>

#include "resource.h"
#include "ui.h"

qlist editqueuebuffer = {};
SHORT editqueue = -1;

namespace {

constexpr char filetypes[] = "cdfglnoprtv";

void FocusControl(HWND hDlg, int id) { SetFocus(GetDlgItem(hDlg, id)); }

bool SameEditedFields(const qlist &a, const qlist &b) {
  return strcmp(a.spoolfile, b.spoolfile) == 0 && strcmp(a.qname, b.qname) == 0 &&
         strcmp(a.host, b.host) == 0 && a.type == b.type && a.bannerpage == b.bannerpage;
}

// Only the fields the dialog edits: counters, pending list and state of the
// queue go on as the dispatch cycle left them while the dialog was open.
void CopyEditedFields(qlist *dest, const qlist &source) {
  memcpy(dest->spoolfile, source.spoolfile, sizeof dest->spoolfile);
  memcpy(dest->qname, source.qname, sizeof dest->qname);
  memcpy(dest->host, source.host, sizeof dest->host);
  dest->type = source.type;
  dest->bannerpage = source.bannerpage;
}

void ReadQueueFields(HWND hDlg, qlist *q) {
  char typebuffer[10];
  GetDlgItemTextA(hDlg, IDC_SPOOLFILE, q->spoolfile, sizeof q->spoolfile);
  GetDlgItemTextA(hDlg, IDC_QNAME, q->qname, sizeof q->qname);
  GetDlgItemTextA(hDlg, IDC_HOST, q->host, sizeof q->host);
  GetDlgItemTextA(hDlg, IDC_TYPE, typebuffer, sizeof typebuffer);
  q->type = typebuffer[0];
  q->bannerpage = IsDlgButtonChecked(hDlg, IDC_BANNERPAGE) == BST_CHECKED ? 1 : 0;
  strstrip(q->spoolfile);
  strucpy(q->spoolfile, q->spoolfile);  // pasted text may bypass the field's upper case
  strstrip(q->qname);
  strstrip(q->host);
}

bool IsDuplicateSpoolfile(const char *spoolfile) {
  for (SHORT i = 0; i < queuenum; ++i)
    if (i != editqueue && _stricmp(queues[i].spoolfile, spoolfile) == 0) return true;
  return false;
}

// A request carries at most kMaxRequestHost characters of host name. A longer
// name that a queue already has stays acceptable, so editing its other fields
// still works; a new or changed one is refused.
bool HostTooLong(const char *host) {
  if (strlen(host) <= kMaxRequestHost) return false;
  return editqueue < 0 || editqueue >= queuenum || strcmp(queues[editqueue].host, host) != 0;
}

// The OK button: every check in its order, the first failure named. True when
// the input is valid and the dialog may end.
bool ValidateQueueInput(HWND hDlg) {
  qlist &q = editqueuebuffer;
  ReadQueueFields(hDlg, &q);
  if (q.qname[0] == '\0') {
    SpoolerMessage(hDlg, MB_OK, "You have to specify a remote queue name.");
    FocusControl(hDlg, IDC_QNAME);
    return false;
  }
  if (q.host[0] == '\0') {
    SpoolerMessage(hDlg, MB_OK, "You have to specify a remote host name.");
    FocusControl(hDlg, IDC_HOST);
    return false;
  }
  if (HostTooLong(q.host)) {
    SpoolerMessage(hDlg, MB_OK,
                   "The remote host name is too long: a print request carries at most %u "
                   "characters of it.",
                   static_cast<unsigned>(kMaxRequestHost));
    FocusControl(hDlg, IDC_HOST);
    return false;
  }
  const SHORT valid = IsValidSpoolfile(q.spoolfile);
  if (valid == 0) {
    SpoolerMessage(hDlg, MB_OK, "You have to specify a valid local spool file.");
    FocusControl(hDlg, IDC_SPOOLFILE);
    return false;
  }
  if (IsDuplicateSpoolfile(q.spoolfile)) {
    SpoolerMessage(hDlg, MB_OK, "The specified local queue already exists!");
    return false;
  }
  if (valid == 1 &&
      SpoolerMessage(hDlg, MB_YESNO | MB_DEFBUTTON2,
                     "The specified local file exists. Do you still want to use it?") != IDYES) {
    FocusControl(hDlg, IDC_SPOOLFILE);
    return false;
  }
  if (q.type != '\0' && strchr(filetypes, q.type) == nullptr) {
    SpoolerMessage(hDlg, MB_OK, "Invalid queue type specified.");
    FocusControl(hDlg, IDC_TYPE);
    return false;
  }
  return true;
}

void ShowQueueFields(HWND hDlg, const qlist &q) {
  char typetext[2] = {q.type, '\0'};
  SetDlgItemTextA(hDlg, IDC_SPOOLFILE, q.spoolfile);
  SetDlgItemTextA(hDlg, IDC_QNAME, q.qname);
  SetDlgItemTextA(hDlg, IDC_HOST, q.host);
  SetDlgItemTextA(hDlg, IDC_TYPE, typetext);
  SendDlgItemMessageA(hDlg, IDC_TYPE, EM_LIMITTEXT, 1, 0);
  CheckDlgButton(hDlg, IDC_BANNERPAGE, q.bannerpage ? BST_CHECKED : BST_UNCHECKED);
}

// The local spool file name changes from oldname to newname: the new port is
// entered; the old one goes only when a printer uses it and the user accepts
// that the printer must be moved by hand. False when the user declines.
bool MovePort(const char *oldname, const char *newname) {
  char port[kPortRoom];
  if (oldname[0] != '\0' && FormPortName(oldname, port) &&
      GetConnectedPrinter(port, nullptr, 0, nullptr, 0)) {
    if (SpoolerMessage(hwnd, MB_YESNO | MB_ICONINFORMATION,
                       "You have changed the local spool queue name. There is still a printer "
                       "connected to this port. You have to manually move it to the new port "
                       "through Control Panel / Printer Setup.\nAccept the change?") != IDYES)
      return false;
    DeletePort(port);
  }
  if (FormPortName(newname, port)) MakePort(port);
  return true;
}

}  // namespace

INT_PTR CALLBACK DLGEDITQUEUEPROC(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      ShowQueueFields(hDlg, editqueuebuffer);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (ValidateQueueInput(hDlg)) EndDialog(hDlg, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, 0);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

SHORT EditQueueDialog(qlist *qdata, SHORT qnum) {
  editqueuebuffer = *qdata;
  editqueue = qnum;
  for (;;) {
    if (DialogBoxA(mainhinstance, "DLGEDITQUEUE", hwnd, DLGEDITQUEUEPROC) != 1) return 0;
    if (SameEditedFields(editqueuebuffer, *qdata)) break;
    if (_stricmp(editqueuebuffer.spoolfile, qdata->spoolfile) != 0 &&
        !MovePort(qdata->spoolfile, editqueuebuffer.spoolfile))
      continue;  // shows the values entered again
    CopyEditedFields(qdata, editqueuebuffer);
    queuelistchanged = 1;
    break;
  }
  if (qnum >= 0) GetQueueConnection(qnum, qnum);
  return 1;
}

SHORT InsertQueueDialog() {
  qlist record = {};
  if (EditQueueDialog(&record, -1) == 0) return 0;
  const SHORT created = CreateQueue(record);
  if (created) AdjustWindow();
  return created;
}

SHORT DeleteQueueDialog(SHORT qnum) {
  if (SpoolerMessage(hwnd, MB_YESNO | MB_DEFBUTTON2, "%sDo you really want to delete this queue?",
                     queues[qnum].filestospool > 0 ? "There are still unspooled files. " : "") !=
      IDYES)
    return 0;
  DeleteQueue(qnum);
  AdjustWindow();
  return 1;
}
