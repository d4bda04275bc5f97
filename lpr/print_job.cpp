// A print job: one local file sent to a remote queue as a data file and a
// control file, the exchange a line-printer daemon calls receiving a job.
#include "print_job.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <cstdlib>
#include <cstring>

#include "quentaro.h"

namespace {

constexpr int kHostNameSize = 255;
// Progress is figured at every 4096 bytes sent, whatever the block size, so a
// file sends the same progress messages (at most 100 before the final one).
constexpr uint64_t kProgressStep = 4096;
// "cfA" or "dfA", a 16-bit job number (at most six characters) and the host name.
constexpr size_t kJobFileNameSize = 3 + 6 + kHostNameSize;
// A 64-bit decimal size, a blank, a job file name and the line feed.
constexpr size_t kOperandSize = 20 + 1 + kJobFileNameSize + 1;

// How long a looked-up official name of this machine is used for later jobs.
constexpr ULONGLONG kKnownNameMs = 60000;

// The official name last found for this machine's name. Looking it up costs
// every job a worker thread and a read of the hosts file (a millisecond or
// more), and the answer seldom changes: later jobs reuse it while the machine
// reports the same name. A renamed machine reports another name, which is
// looked up afresh, and so is one whose answer has grown old.
struct KnownLocalName {
  bool valid;
  ULONGLONG when;  // GetTickCount64 at the lookup
  char name[kHostNameSize];
  char official[kHostNameSize];
};
KnownLocalName knownlocalname;

bool RecallOfficialName(const char *name, char *official, int size) {
  VornLock lock;
  const KnownLocalName &known = knownlocalname;
  if (!known.valid || GetTickCount64() - known.when >= kKnownNameMs ||
      std::strcmp(known.name, name) != 0)
    return false;
  lstrcpynA(official, known.official, size);
  return true;
}

void RememberOfficialName(const char *name, const char *official) {
  VornLock lock;
  KnownLocalName &known = knownlocalname;
  known.valid = true;
  known.when = GetTickCount64();
  lstrcpynA(known.name, name, sizeof known.name);
  lstrcpynA(known.official, official, sizeof known.official);
}

// This machine's name and the search for its official name. The search starts
// when the job does and runs in its worker while the connection is made.
struct LocalName {
  char name[kHostNameSize];      // empty: gethostname failed
  int nameerror;                 // why it failed
  char official[kHostNameSize];  // empty until known
  int lookuperror;               // the lookup could not be started
  PendingLookup pending;
};

void BeginLocalName(LocalName *local) {
  *local = LocalName{};
  if (gethostname(local->name, sizeof local->name) == SOCKET_ERROR) local->name[0] = '\0';
  if (local->name[0] == '\0') {
    local->nameerror = WSAGetLastError();
    return;
  }
  if (!RecallOfficialName(local->name, local->official, sizeof local->official))
    local->lookuperror = StartLookup(local->name, &local->pending);
}

void EndLocalName(LocalName *local) { DropLookup(&local->pending); }

// The official name of this machine's name: 0 and the name, or the lookup's
// network error.
int FindOfficialName(const LPRINFO *request, LocalName *local) {
  if (local->official[0] != '\0') return 0;
  if (local->lookuperror != 0) return local->lookuperror;
  in_addr address;
  const int lookup =
      FinishLookup(request, &local->pending, &address, local->official, sizeof local->official);
  if (lookup != 0) return lookup;
  if (local->official[0] == '\0') return WSANO_DATA;
  RememberOfficialName(local->name, local->official);
  return 0;
}

void ForwardSlashes(char *path, size_t size) {
  for (size_t i = 0; i < size && path[i] != '\0'; ++i)
    if (path[i] == '\\') path[i] = '/';
}

// This machine's name as the network knows it: its official name when the
// lookup finds one, else what the network layer reports.
DWORD GetLocalHostName(const LPRINFO *request, LocalName *local, char *hostname, int size) {
  if (local->name[0] == '\0') return MakeResult(LPRERR_LOCALHOST, local->nameerror);
  lstrcpynA(hostname, local->name, size);
  DebugLog(request, "Host name returned from 'gethostname()' is %s.", hostname);
  const int lookup = FindOfficialName(request, local);
  // Cancelled while looking up: nothing more may go to the server.
  if (RequestStopped(request)) return MakeResult(LPRERR_LOCALHOST, WSAEINTR);
  if (lookup == 0) {
    lstrcpynA(hostname, local->official, size);
    DebugLog(request, "Official host name returned from 'gethostbyname()' is %s.", hostname);
  } else {
    DebugLog(request, "Lookup of official host name with 'gethostbyname()' failed.");
  }
  // The name goes into control-file lines, job file names and commands, where a
  // blank or a control character would split or end a field.
  MakeWireName(hostname);
  return 0;
}

DWORD OpenQueue(SOCKET s, const LPRINFO *request) {
  char operand[kQueueOperandSize];
  QueueOperand(request, operand);
  DWORD reply = SendCommand(s, 2, operand, true, request);
  return reply != 0 ? MakeResult(LPRERR_OPENQUEUE, HIWORD(reply)) : 0;
}

// The percentage at every 4096-byte mark passed between `before` and `total`,
// sent when it has grown.
void ReportProgress(const LPRINFO *request, uint64_t before, uint64_t total, uint64_t size,
                    int *reported) {
  for (uint64_t mark = (before / kProgressStep + 1) * kProgressStep; mark <= total;
       mark += kProgressStep) {
    const int percent = ProgressPercent(mark, size);
    if (percent <= *reported) continue;
    *reported = percent;
    SendNotify(request, LPRNOTIFY_PROGRESS, percent);
    if (RequestStopped(request)) return;
  }
}

// Reads and sends the file's bytes in blocks, never more than were announced,
// and lets the caller's windows run every few milliseconds.
DWORD SendFileContents(SOCKET s, const LPRINFO *request, int file, uint64_t size, char *block) {
  uint64_t total = 0;
  int reported = 0;
  while (total < size) {
    const unsigned wanted =
        size - total < static_cast<uint64_t>(blocksize) ? static_cast<unsigned>(size - total)
                                                        : static_cast<unsigned>(blocksize);
    const int got = _read(file, block, wanted);
    if (got < 0) return MakeResult(LPRERR_READFILE, _doserrno);
    // The file shrank after its size was announced: the job cannot be completed.
    if (got == 0) return MakeResult(LPRERR_READFILE, ERROR_HANDLE_EOF);
    if (rsend(s, block, got, 0, request) < 0)
      return MakeResult(LPRERR_DATAFILE, WSAGetLastError());
    PumpWhenDue(request);
    ReportProgress(request, total, total + got, size, &reported);
    total += got;
  }
  return 0;
}

DWORD SendDataFile(SOCKET s, const LPRINFO *request, int file, const char *datafilename) {
  const long long size = _filelengthi64(file);
  if (size < 0) return MakeResult(LPRERR_READFILE, _doserrno);
  char operand[kOperandSize];
  snprintf(operand, sizeof operand, "%lld %s\n", size, datafilename);
  DebugLog(request, "-> Sending data file of size %lld to server ...", size);
  DWORD reply = SendCommand(s, 3, operand, true, request);
  if (reply != 0) return MakeResult(LPRERR_DATAFILE, HIWORD(reply));

  DebugLog(request, "Sending data file contents ...");
  // One block is all of the file that is held in memory.
  char *block = static_cast<char *>(std::malloc(blocksize));
  if (block == nullptr) return MakeResult(LPRERR_NOMEMORY);
  DWORD result = SendFileContents(s, request, file, static_cast<uint64_t>(size), block);
  std::free(block);
  if (result != 0) return result;
  const char end = '\0';
  if (rsend(s, &end, 1, 0, request) < 0) return MakeResult(LPRERR_DATAFILE, WSAGetLastError());
  SendNotify(request, LPRNOTIFY_PROGRESS, 100);
  reply = GetReplycode(s, request);
  return reply != 0 ? MakeResult(LPRERR_DATAFILE, HIWORD(reply)) : 0;
}

DWORD SendControlFile(SOCKET s, const LPRINFO *request, const char *controlfile, SHORT length,
                      const char *controlfilename) {
  char operand[kOperandSize];
  snprintf(operand, sizeof operand, "%d %s\n", length, controlfilename);
  DebugLog(request, "-> Sending control file to server ...");
  DWORD reply = SendCommand(s, 2, operand, true, request);
  if (reply != 0) return MakeResult(LPRERR_CONTROLFILE, HIWORD(reply));

  DebugLog(request, "Sending control file contents ...");
  // The text and its NUL, which is the end byte the protocol wants after a file.
  if (rsend(s, controlfile, length + 1, 0, request) < 0)
    return MakeResult(LPRERR_CONTROLFILE, WSAGetLastError());
  reply = GetReplycode(s, request);
  return reply != 0 ? MakeResult(LPRERR_CONTROLFILE, HIWORD(reply)) : 0;
}

DWORD Sendfile(LPRINFO *request, SOCKET s, int file, LocalName *local) {
  ForwardSlashes(request->filename, sizeof request->filename);
  char username[kUserNameSize];
  if (QTAROGETUSERNAME(nullptr, username, sizeof username) != QTARO_OK)
    return MakeResult(LPRERR_NOUSERNAME);
  char hostname[kHostNameSize];
  DWORD result = GetLocalHostName(request, local, hostname, sizeof hostname);
  if (result == 0) result = OpenQueue(s, request);
  if (result != 0) return result;

  const SHORT job = TakeJobNumber();
  char controlfilename[kJobFileNameSize];
  char datafilename[kJobFileNameSize];
  snprintf(controlfilename, sizeof controlfilename, "cfA%3.3d%s", job, hostname);
  snprintf(datafilename, sizeof datafilename, "dfA%3.3d%s", job, hostname);
  DebugLog(request, "Job number is %d, control file name is \"%s\", data file name is \"%s\".",
           job, controlfilename, datafilename);

  SHORT length = 0;
  char *controlfile = CreateControlFile(request, &length, hostname, username, datafilename);
  if (controlfile == nullptr) return MakeResult(LPRERR_NOMEMORY);
  result = SendDataFile(s, request, file, datafilename);
  if (result == 0) result = SendControlFile(s, request, controlfile, length, controlfilename);
  std::free(controlfile);
  return result;
}

}  // namespace

DWORD DoLPR(LPRINFO *request) {
  if (!IsWireName(request->queuename))
    return RefuseName(request, "Queue name", request->queuename, LPRERR_OPENQUEUE);
  LocalName local;
  BeginLocalName(&local);
  SOCKET s;
  DWORD result = LPRConnect(request, &s, true);
  if (result == 0) {
    const int file = _sopen(request->filename, _O_RDONLY | _O_BINARY, _SH_DENYNO);
    if (file < 0) {
      result = MakeResult(LPRERR_OPENFILE, _doserrno);
    } else {
      result = Sendfile(request, s, file, &local);
      _close(file);
    }
    CloseConnection(s, result);
  }
  EndLocalName(&local);
  return result;
}
