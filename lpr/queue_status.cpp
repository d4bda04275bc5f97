// Remote queue status (LPRQUERY): sends the short or long status command and
// writes the daemon's listing, line by line, into the caller's edit control or
// list box.
#include <cstdlib>
#include <cstring>

#include "vorn_internal.h"

namespace {

constexpr int kLineSize = 1000;   // a listing line holds up to 999 characters
constexpr int kChunkSize = 1000;  // bytes per receive

constexpr char kShortListing = 3;
constexpr char kLongListing = 4;

bool IsEditControl(const LPRINFO *request) { return (request->flags & LPQ_EDIT) != 0; }

// Win32 edit controls hold more than 64K, so the whole text is 0..-1 and its end
// is its length (not the 16-bit 0xFFFF).
void MoveCaretToEnd(HWND edit) {
  const LRESULT end = GetWindowTextLengthA(edit);
  SendMessageA(edit, EM_SETSEL, end, end);
}

void EmptyResultWindow(const LPRINFO *request) {
  if (IsEditControl(request)) {
    SendMessageA(request->hwndresult, EM_SETSEL, 0, -1);
    SendMessageA(request->hwndresult, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  } else {
    SendMessageA(request->hwndresult, LB_RESETCONTENT, 0, 0);
  }
}

// Adds one listing line (without its line feed) to the result window: 0 when it
// was added, non-zero when memory ran out.
int LBAddLine(const LPRINFO *request, const char *line) {
  if (!IsEditControl(request)) {
    const LRESULT index = SendMessageA(request->hwndresult, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(line));
    return index == LB_ERRSPACE ? 1 : 0;
  }
  const size_t length = strlen(line);
  char *copy = static_cast<char *>(malloc(length + 3));
  if (copy == nullptr) return 1;
  memcpy(copy, line, length);
  memcpy(copy + length, "\r\n", 3);
  MoveCaretToEnd(request->hwndresult);
  SendMessageA(request->hwndresult, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(copy));
  free(copy);
  return 0;
}

// Sends the status command and copies the listing into the result window until
// the daemon closes the connection. A line longer than the line buffer goes in
// as several lines of 999 characters and a rest, so nothing is lost.
DWORD ReadReply(LPRINFO *request, SOCKET s) {
  const bool longlisting = (request->flags & LPQ_LONG) != 0;
  DebugLog(request, "-> Sending LPQ request for %s format.", longlisting ? "long" : "short");

  char operand[kQueueOperandSize];
  QueueOperand(request, operand);
  const DWORD sent = SendCommand(s, longlisting ? kLongListing : kShortListing, operand, false,
                                 request);
  if (sent != 0) return MakeResult(LPRERR_SENDCOMMAND, HIWORD(sent));

  SendNotify(request, LPRNOTIFY_LISTING, 0);
  EmptyResultWindow(request);

  char chunk[kChunkSize];
  char line[kLineSize];
  int linelength = 0;
  for (;;) {
    const int received = rrecv(s, chunk, sizeof chunk, 0, request);
    if (received < 0) return MakeResult(LPRERR_NOREPLY, WSAGetLastError());
    if (received == 0) break;
    for (int i = 0; i < received; ++i) {
      const bool endofline = chunk[i] == '\n';
      if (endofline || linelength == kLineSize - 1) {
        line[linelength] = '\0';
        linelength = 0;
        if (LBAddLine(request, line) != 0) return MakeResult(LPRERR_NOMEMORY);
      }
      if (!endofline) line[linelength++] = chunk[i];
    }
  }
  if (linelength > 0) {
    line[linelength] = '\0';
    if (LBAddLine(request, line) != 0) return MakeResult(LPRERR_NOMEMORY);
  }
  return 0;
}

}  // namespace

DWORD DoLPQ(LPRINFO *request) {
  if (!IsWireName(request->queuename))
    return RefuseName(request, "Queue name", request->queuename, LPRERR_SENDCOMMAND);
  return RunStatusExchange(request, ReadReply);
}
