// The exported requests LPRSENDFILE, LPRQUERY and LPRREMOVEJOB: each checks and
// copies the caller's record, registers itself, runs its driver and reports.
#include <algorithm>
#include <cstring>

#include "vorn_internal.h"

namespace {

constexpr char kDefaultFiletype = 'v';
constexpr const char *kFiletypes = "cdfgklnoprtv";  // print commands, lower case only

struct RequestKind {
  const char *name;                  // in the request log
  DWORD (*check)(LPRINFO *request);  // checks the copy and applies its defaults
  DWORD (*driver)(LPRINFO *request);
};

DWORD CheckSendFile(LPRINFO *request) {
  if (request->copies == 0) request->copies = 1;
  if (request->hwndrequest == nullptr) return MakeResult(LPRERR_BADWINDOW);
  if (request->filetype == 0) {
    request->filetype = kDefaultFiletype;
  } else if (std::strchr(kFiletypes, request->filetype) == nullptr) {
    return MakeResult(LPRERR_FILETYPE);
  }
  return 0;
}

DWORD CheckQuery(LPRINFO *request) {
  if (request->hwndrequest == nullptr || request->hwndresult == nullptr)
    return MakeResult(LPRERR_BADWINDOW);
  if ((request->flags & (LPQ_EDIT | LPQ_LISTBOX)) == 0) return MakeResult(LPRERR_NORESULTTYPE);
  return 0;
}

DWORD CheckRemoveJob(LPRINFO *request) {
  if (request->hwndrequest == nullptr) return MakeResult(LPRERR_BADWINDOW);
  return 0;
}

constexpr RequestKind kSendFile{"LPR", CheckSendFile, DoLPR};
constexpr RequestKind kQuery{"LPQ", CheckQuery, DoLPQ};
constexpr RequestKind kRemoveJob{"LPRM", CheckRemoveJob, DoLPRM};

// Empties the caller's server-text buffer. A buffer of fewer than 2 bytes
// cannot take a reply byte and a text: the request goes on as if it had none.
void EmptyErrorText(LPRINFO *request) {
  if (request->lperrstring == nullptr) return;
  if (request->lperrstringsize >= 1) request->lperrstring[0] = 0;
  if (request->lperrstringsize < 2) request->lperrstring = nullptr;
}

DWORD RunRequest(const RequestKind &kind, const LPRINFO *caller) {
  LPRINFO request;
  CopyRequest(&request, caller);
  DWORD result = kind.check(&request);
  if (result != 0) return result;
  EmptyErrorText(&request);
  result = RegisterTask(GetCurrentThreadId(), request.hwndrequest, &request.regnum);
  if (result != 0) return result;
  OpenDebugFile(&request, kind.name);

  result = kind.driver(&request);
  SendNotify(&request, result == 0 ? LPRNOTIFY_DONE : LPRNOTIFY_FAILED, 0);

  // Only this thread can cancel its request, and it no longer pumps: the stop
  // flag is final here. A stop after the last step does not undo a success
  // (the server has the job). The log belongs to the registration entry, so it
  // is closed before another thread can take the entry over.
  if (result != 0 && RequestStopped(&request)) result = MakeResult(LPRERR_CANCELLED);
  CloseDebugFile(&request, result);
  UnregisterTask(request.regnum);
  RepostHeldQuit();
  return result;
}

}  // namespace

namespace {

template <size_t N>
void EndText(char (&field)[N]) {
  field[N - 1] = '\0';
}

}  // namespace

void CopyRequest(LPRINFO *copy, const LPRINFO *caller) {
  std::memset(copy, 0, sizeof *copy);
  if (caller == nullptr) return;
  const size_t count = std::clamp<int>(caller->structsize, 0, sizeof *copy);
  std::memcpy(copy, caller, count);
  // Every text of the copy ends within its field, whatever the caller left there.
  EndText(copy->hostname);
  EndText(copy->queuename);
  EndText(copy->classname);
  EndText(copy->jobname);
  EndText(copy->mailto);
  EndText(copy->filename);
  EndText(copy->prtitle);
  EndText(copy->troffRfont);
  EndText(copy->troffIfont);
  EndText(copy->troffBfont);
  EndText(copy->troffSfont);
}

extern "C" DWORD WINAPI LPRSENDFILE(LPRINFO *lprinfo) { return RunRequest(kSendFile, lprinfo); }

extern "C" DWORD WINAPI LPRQUERY(LPRINFO *lprinfo) { return RunRequest(kQuery, lprinfo); }

extern "C" DWORD WINAPI LPRREMOVEJOB(LPRINFO *lprinfo) { return RunRequest(kRemoveJob, lprinfo); }
