// The queue table, kept sorted by local spool file name, and the queue setup file
// that stores the definitions, one queue a line.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"

qlist *queues = nullptr;
SHORT queuenum = 0;
SHORT MAXQUEUES = 0;
SHORT queuelistchanged = 0;

namespace {

constexpr size_t kLineRoom = 1000;

template <size_t N>
void Terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}

unsigned char UpperByte(char c) {
  return static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
}

// Byte by byte with a-z taken as A-Z; other bytes by their unsigned value.
int CompareSpoolNames(const char *a, const char *b) {
  for (;; ++a, ++b) {
    unsigned char x = UpperByte(*a), y = UpperByte(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == '\0') return 0;
  }
}

void CloseWithMessage(const char *text) {
  SpoolerMessage(hwnd, MB_OK | MB_ICONSTOP, "%s", text);
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
}

// Room for one more record: doubles the room (0 counting as 4) when it is full.
bool MakeRoom() {
  if (queuenum < MAXQUEUES) return true;
  if (MAXQUEUES == 0) {
    qlist *first = static_cast<qlist *>(malloc(4 * sizeof(qlist)));
    if (first == nullptr) {
      CloseWithMessage("Could not allocate queue buffer. Closing TOLVANE.");
      return false;
    }
    queues = first;
    MAXQUEUES = 4;
  }
  // The room is counted in 16 bits: it cannot double beyond 16384 records.
  qlist *grown = MAXQUEUES <= 16383
                     ? static_cast<qlist *>(realloc(queues, 2 * MAXQUEUES * sizeof(qlist)))
                     : nullptr;
  if (grown == nullptr) {
    CloseWithMessage("No space to re-allocate queue buffer. Closing TOLVANE.");
    return false;
  }
  queues = grown;
  MAXQUEUES = static_cast<SHORT>(2 * MAXQUEUES);
  return true;
}

// The table's lines into a file that is still open; false with the error number
// when a write fails.
bool WriteQueueLines(FILE *file, DWORD *error) {
  for (SHORT i = 0; i < queuenum; ++i) {
    if (!WriteQueueLine(file, queues[i])) {
      *error = _doserrno;
      return false;
    }
  }
  return true;
}

// A new file beside the setup file, in which the table is written before it
// replaces the old one. Empty when none can be made.
bool MakeNewFileName(const char *filename, char *newname) {
  char dir[MAX_PATH];
  GetFilePathTitle(filename, dir, sizeof dir, nullptr, 0);
  if (dir[0] == '\0') strcpy(dir, ".");
  return GetTempFileNameA(dir, "TQS", 0, newname) != 0;
}

}  // namespace

SHORT CreateQueue(qlist newqueue) {
  if (!MakeRoom()) return 0;
  Terminate(newqueue.qname);
  Terminate(newqueue.host);
  Terminate(newqueue.spoolfile);
  Terminate(newqueue.winprinter);
  Terminate(newqueue.windriver);

  SHORT at = 0;
  while (at < queuenum && CompareSpoolNames(queues[at].spoolfile, newqueue.spoolfile) <= 0) ++at;
  memmove(&queues[at + 1], &queues[at], (queuenum - at) * sizeof(qlist));
  qlist &q = queues[at];
  q = newqueue;
  q.filestospool = q.spoolfail = q.spoolsuccess = q.tries = 0;
  q.hspoolqroot = q.hspoolqtail = nullptr;
  q.enabled = 1;
  ++queuenum;

  MakeQueuePort(at);
  RefreshPortSlots();
  GetQueueConnection(at, at);
  return 1;
}

SHORT DeleteQueue(SHORT qnum) {
  if (qnum < 0 || qnum >= queuenum) return 0;
  QueueTakenOver();  // the queue's files go with it, a file just taken over too
  char port[kPortRoom];
  if (FormPortName(queues[qnum].spoolfile, port)) {
    if (GetConnectedPrinter(port, nullptr, 0, nullptr, 0))
      SpoolerMessage(hwnd, MB_OK,
                     "There is still a printer connected to port %s. The port is not deleted, "
                     "but output to this printer will no longer be spooled over the net.",
                     port);
    else
      DeletePort(port);
  }
  {
    PendingListBatch batch;
    while (queues[qnum].filestospool != 0)
      if (GetTopSpoolFile(qnum, nullptr, 1) != 0) break;
  }

  memmove(&queues[qnum], &queues[qnum + 1], (queuenum - qnum - 1) * sizeof(qlist));
  --queuenum;
  queuelistchanged = 1;
  RefreshPortSlots();
  return 1;
}

void ResetQueue(SHORT fromq, SHORT toq) {
  if (toq > queuenum - 1) toq = static_cast<SHORT>(queuenum - 1);
  if (fromq < 0) fromq = 0;
  for (SHORT i = fromq; i <= toq; ++i) {
    qlist &q = queues[i];
    q.spoolfail = q.spoolsuccess = 0;
    if (q.filestospool == 0 && i != TransferQueue()) q.tries = 0;
    View().QueuesChanged(i, i);
  }
}

SHORT LoadQueueSetup() {
  SHORT result = 0;
  FILE *file = fopen(ws_inifile, "rt");
  if (file == nullptr) {
    SpoolerMessage(hwnd, MB_OK | MB_ICONSTOP, "Cannot open queue setup file %s. Please check.",
                   ws_inifile);
    result = -1;
  }
  // The lists hang on the records. Checked only now: a scan or the watch may
  // have taken a file over while the box above (or a chooser before) was open.
  if (RefuseWhileFilesInUse("the queue definitions are not loaded")) {
    if (file != nullptr) fclose(file);
    return kQueueSetupRefused;
  }
  // The old records go as they are (their ports stay).
  queuenum = 0;
  RefreshPortSlots();
  if (file != nullptr) {
    char line[kLineRoom];
    while (fgets(line, sizeof line, file) != nullptr) {
      size_t length = strlen(line);
      if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
      qlist q;
      if (!ParseQueueLine(line, &q)) continue;
      if (!CreateQueue(q)) {
        SpoolerMessage(hwnd, MB_OK | MB_ICONSTOP, "Could not build queue list, exiting!");
        fclose(file);
        return 1;
      }
    }
    fclose(file);
  }
  queuelistchanged = 0;
  View().QueueTableChanged();
  return result;
}

SHORT SaveQueueSetup(const char *filename) {
  // The table goes into a new file that replaces the old one only when it is
  // complete, so that a failure midway never leaves half a setup behind.
  char newname[MAX_PATH];
  if (!MakeNewFileName(filename, newname)) {
    SpoolerMessage(hwnd, MB_OK, "Open for file %s failed: %s", filename,
                   ErrorText(GetLastError()));
    return 0;
  }
  FILE *file = fopen(newname, "wt");
  if (file == nullptr) {
    SpoolerMessage(hwnd, MB_OK, "Open for file %s failed: %s", filename, ErrorText(_doserrno));
    DeleteFileA(newname);
    return 0;
  }
  DWORD error = 0;
  if (!WriteQueueLines(file, &error)) {
    SpoolerMessage(hwnd, MB_OK, "Could not write to file %s: %s", filename, ErrorText(error));
    fclose(file);
    DeleteFileA(newname);
    return 0;
  }
  if (!CloseToDisk(file, &error)) {
    SpoolerMessage(hwnd, MB_OK, "Closing of file %s failed: %s", filename, ErrorText(error));
    DeleteFileA(newname);
    return 0;
  }
  if (!ReplaceWithNewFile(newname, filename, &error)) {
    SpoolerMessage(hwnd, MB_OK, "Could not write to file %s: %s", filename, ErrorText(error));
    return 0;
  }
  queuelistchanged = 0;
  return 1;
}
