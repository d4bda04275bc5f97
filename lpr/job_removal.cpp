// Remote job removal (LPRREMOVEJOB): asks the daemon to remove jobs in the name
// of the current user and hands its answer to the caller as text.
#include <cstdlib>
#include <cstring>

#include "quentaro.h"
#include "vorn_internal.h"

namespace {

constexpr char kRemoveJobs = 5;
constexpr int kDiscardChunk = 100;
constexpr SHORT kUserNameSize = 32;

// Appends text at pos with its control characters blanked, so that neither the
// queue name nor the job list can end the command line early and smuggle in a
// second command. Returns the new end.
size_t AppendWireText(char *command, size_t size, size_t pos, const char *text) {
  CopyWireText(command + pos, size - pos, text);
  return pos + strlen(command + pos);
}

// The daemon's answer into the caller's buffer, as much of it as fits: it may
// come in several pieces, so receives go on until the buffer is full or the
// stream ends. NUL-terminated; false when a receive failed.
bool ReceiveReplyText(const LPRINFO *request, SOCKET s) {
  if (request->lperrstring == nullptr || request->lperrstringsize < 2) return true;
  char *text = request->lperrstring;
  const int room = request->lperrstringsize - 1;
  int length = 0;
  int received = 1;
  while (length < room && (received = rrecv(s, text + length, room - length, 0, request)) > 0)
    length += received;
  text[length] = '\0';
  return received >= 0;
}

// Sends "\5queue user jobs\n". Result 0 whatever the daemon answers: its
// judgement reaches the caller only as the text in lperrstring. A reply that
// cannot be read to its end gives error 10.
DWORD RemoveJob(LPRINFO *request, SOCKET s) {
  char username[kUserNameSize];
  if (QTAROGETUSERNAME(nullptr, username, sizeof username) != 0)
    return MakeResult(LPRERR_NOUSERNAME);
  // The user name is the field after the queue: with a blank in it, its second
  // word would stand as the user in whose name jobs are removed.
  if (!IsWireName(username)) return RefuseName(request, "User name", username, LPRERR_NOUSERNAME);

  // Copied first: a queue name that fills its whole field has no NUL.
  char queue[sizeof request->queuename];
  CopyWireText(queue, sizeof queue, request->queuename);
  const char *jobs = request->lpjobstoremove != nullptr ? request->lpjobstoremove : "";
  const size_t size = strlen(queue) + strlen(username) + strlen(jobs) + 10;
  char *command = static_cast<char *>(malloc(size));
  if (command == nullptr) return MakeResult(LPRERR_NOMEMORY);

  DebugLog(request, "-> Sending LPRM request for \"%s\".", jobs);
  size_t length = 0;
  command[length++] = kRemoveJobs;
  length = AppendWireText(command, size, length, queue);
  command[length++] = ' ';
  length = AppendWireText(command, size, length, username);
  command[length++] = ' ';
  length = AppendWireText(command, size, length, jobs);
  command[length++] = '\n';

  const int sent = rsend(s, command, static_cast<int>(length), 0, request);
  const int error = WSAGetLastError();
  free(command);
  if (sent < 0) return MakeResult(LPRERR_REMOVE, error);

  // A reset is no answer: the removal may or may not have taken place.
  if (!ReceiveReplyText(request, s) || !DiscardReply(s, kDiscardChunk, request))
    return MakeResult(LPRERR_NOREPLY, WSAGetLastError());
  return 0;
}

}  // namespace

DWORD DoLPRM(LPRINFO *request) {
  if (!IsWireName(request->queuename))
    return RefuseName(request, "Queue name", request->queuename, LPRERR_REMOVE);
  return RunStatusExchange(request, RemoveJob);
}
