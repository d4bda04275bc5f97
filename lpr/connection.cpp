// The connection to a print server's line-printer daemon: connecting from a
// reserved local port, moving bytes without blocking the caller, daemon commands
// and their one-byte acknowledgements.
#include "vorn_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr u_short kLpdPort = 515;
constexpr int kHighestPort = 1023;
constexpr int kBelowLowestPort = 512;  // the walk ends before this port
constexpr ULONGLONG kConnectTimeoutMs = 30000;
constexpr DWORD kWaitMs = 250;
constexpr WORD kCancelledConnect = 1000;

// Connected: go on. Failed: the socket is closed, *result says why. NetworkError:
// the connect failed outright, *error holds the network error, the socket is open.
enum class Attempt { Connected, NetworkError, Failed };

DWORD FailClosed(SOCKET s, WORD error, int neterror) {
  closesocket(s);
  return MakeResult(error, static_cast<WORD>(neterror));
}

// Moves the local port candidate one down; false when the reserved range is used up.
bool NextPort(int *port) { return --*port != kBelowLowestPort; }

// A cancelled request's send or receive fails as an interrupted call would, so
// that no caller takes it for a success with a network error of 0.
bool Cancelled(const LPRINFO *request) {
  if (!RequestStopped(request)) return false;
  WSASetLastError(WSAEINTR);
  return true;
}

// A receive found the end of the stream: 0 after the server's graceful close,
// -1 after its reset. Under Wine a receive reports a reset as the end of the
// stream too; an empty send tells them apart without putting a byte on the
// wire: it fails only once the connection is reset.
int EndOfStream(SOCKET s) { return send(s, "", 0, 0) != SOCKET_ERROR ? 0 : -1; }

DWORD OpenSocket(const LPRINFO *request, SOCKET *s) {
  DebugLog(request, "Obtaining socket ...");
  *s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (*s == INVALID_SOCKET) return MakeResult(LPRERR_SOCKET, WSAGetLastError());
  DebugLog(request, "Setting socket option <SO_REUSEADDR=0>.");
  BOOL reuse = FALSE;
  if (setsockopt(*s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&reuse),
                 sizeof reuse) == SOCKET_ERROR)
    return FailClosed(*s, LPRERR_SOCKET, WSAGetLastError());
  return 0;
}

// Binds to the highest free port of the reserved range, from the candidate down.
DWORD BindReservedPort(const LPRINFO *request, SOCKET s, int *port) {
  for (;;) {
    DebugLog(request, "Trying to bind to port %d...", *port);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<u_short>(*port));
    if (bind(s, reinterpret_cast<const sockaddr *>(&local), sizeof local) == 0) return 0;
    int error = WSAGetLastError();
    if (error != WSAEADDRINUSE) return FailClosed(s, LPRERR_BIND, error);
    if (!NextPort(port)) return FailClosed(s, LPRERR_NOPORTS, error);
  }
}

// Waits until the non-blocking connect completes, fails, times out or is cancelled.
Attempt WaitForConnect(const LPRINFO *request, SOCKET s, DWORD *result, int *error) {
  DebugLog(request, "Connect would block, loop over blocking hook");
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    switch (WaitForSocketOrMessage(request, s, true, kWaitMs)) {
      case SocketWait::Ready:
        return Attempt::Connected;
      case SocketWait::Failed:
        DebugLog(request, "Service unsupported on remote site");
        *result = FailClosed(s, LPRERR_NOSERVICE, 0);
        return Attempt::Failed;
      case SocketWait::Error:
        *error = WSAGetLastError();
        return Attempt::NetworkError;
      case SocketWait::NotYet:
        break;
    }
    if (RequestStopped(request)) {
      *result = FailClosed(s, LPRERR_CONNECT, kCancelledConnect);
      return Attempt::Failed;
    }
    if (GetTickCount64() - start >= kConnectTimeoutMs) {
      DebugLog(request, "Connect timed out");
      *result = FailClosed(s, LPRERR_CONNECT, WSAETIMEDOUT);
      return Attempt::Failed;
    }
  }
}

// One connect attempt from the bound socket.
Attempt Connect(const LPRINFO *request, SOCKET s, in_addr server, DWORD *result, int *error) {
  DebugLog(request, "Setting socket to non-blocking");
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  DebugLog(request, "Now connecting to host ...");
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr = server;
  remote.sin_port = htons(kLpdPort);
  if (connect(s, reinterpret_cast<const sockaddr *>(&remote), sizeof remote) == 0)
    return Attempt::Connected;
  *error = WSAGetLastError();
  DebugLog(request, "connect()==SOCKET_ERROR");
  if (*error != WSAEWOULDBLOCK) return Attempt::NetworkError;
  return WaitForConnect(request, s, result, error);
}

// Switches off the send delay: every command waits for its acknowledgement, and
// a delayed small segment would stall each exchange.
void SendWithoutDelay(SOCKET s) {
  BOOL nodelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&nodelay),
             sizeof nodelay);
}

DWORD SetLinger(SOCKET s, u_short seconds) {
  linger option{1, seconds};
  if (setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&option),
                 sizeof option) == SOCKET_ERROR)
    return WSAGetLastError();
  return 0;
}

DWORD FinishConnection(const LPRINFO *request, SOCKET s, bool openforsend) {
  const u_short seconds = openforsend ? 5 : 0;
  DebugLog(request, "Connected, setting socket option <linger,%d>.", seconds);
  DWORD error = SetLinger(s, seconds);
  if (error != 0) return FailClosed(s, LPRERR_SOCKET, static_cast<int>(error));
  SendWithoutDelay(s);
  return 0;
}

}  // namespace

DWORD LPRConnect(const LPRINFO *request, SOCKET *sock, bool openforsend) {
  DebugLog(request, "Resolving host %s ...", request->hostname);
  SendNotify(request, LPRNOTIFY_RESOLVING, 0);
  in_addr server{};
  int lookuperror = LookupHost(request, request->hostname, &server, nullptr, 0);
  if (lookuperror != 0) return MakeResult(LPRERR_RESOLVE, static_cast<WORD>(lookuperror));
  const auto *octets = reinterpret_cast<const unsigned char *>(&server);
  DebugLog(request, "Resolved host as %d.%d.%d.%d.", octets[0], octets[1], octets[2], octets[3]);

  // The candidate goes down across socket attempts: no port is tried twice.
  int port = kHighestPort;
  SendNotify(request, LPRNOTIFY_CONNECTING, 0);
  for (;;) {
    SOCKET s;
    DWORD result = OpenSocket(request, &s);
    if (result == 0) result = BindReservedPort(request, s, &port);
    if (result != 0) return result;

    int error = 0;
    switch (Connect(request, s, server, &result, &error)) {
      case Attempt::Connected:
        // Cancelled in the pump pass in which the connect completed.
        if (RequestStopped(request)) return FailClosed(s, LPRERR_CONNECT, kCancelledConnect);
        result = FinishConnection(request, s, openforsend);
        if (result == 0) *sock = s;
        return result;
      case Attempt::Failed:
        return result;
      case Attempt::NetworkError:
        break;
    }
    // Under Wine a local/remote pair still in use (another process's connection
    // from the same port) fails with the Linux error, WSAEADDRNOTAVAIL.
    if (error != WSAEADDRINUSE && error != WSAEADDRNOTAVAIL) {
      DebugLog(request, "Error on connect: %u", static_cast<unsigned>(error));
      return FailClosed(s, LPRERR_CONNECT, error);
    }
    DebugLog(request, "Local/remote address pair in use, cycle");
    closesocket(s);
    if (!NextPort(&port)) return MakeResult(LPRERR_NOPORTS, WSAEADDRINUSE);
  }
}

int rsend(SOCKET s, const char *buffer, int count, int flags, const LPRINFO *request) {
  int position = 0;
  while (position < count) {
    if (Cancelled(request)) return -1;
    int sent = send(s, buffer + position, count - position, flags);
    int error = sent == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (Cancelled(request)) return -1;
    if (sent == SOCKET_ERROR) {
      if (error != WSAEWOULDBLOCK) {
        WSASetLastError(error);
        return -1;
      }
      WaitForSocketOrMessage(request, s, true, kWaitMs);
      sent = 0;
    }
    position += sent;
  }
  return count;
}

int rrecv(SOCKET s, char *buffer, int size, int flags, const LPRINFO *request) {
  for (;;) {
    if (Cancelled(request)) return -1;
    const int received = recv(s, buffer, size, flags);
    const int error = received == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (Cancelled(request)) return -1;
    if (received > 0) {
      // A server that sends without pause never lets a receive wait: pump here
      // as well, or the caller's windows (and its cancel) never get their turn.
      PumpWhenDue(request);
      return Cancelled(request) ? -1 : received;
    }
    if (received == 0) return EndOfStream(s);
    if (error != WSAEWOULDBLOCK) {
      WSASetLastError(error);
      return -1;
    }
    WaitForSocketOrMessage(request, s, false, kWaitMs);
  }
}

namespace {

// A refusal's text: the refusing byte first, then what the server sends with it
// in one receive, NUL-terminated, all within the caller's buffer.
void ReadRefusalText(SOCKET s, const LPRINFO *request, char code) {
  char *text = request->lperrstring;
  const int size = request->lperrstringsize;
  if (size < 2) {
    if (size == 1) text[0] = '\0';
    return;
  }
  text[0] = code;
  int received = size > 2 ? rrecv(s, text + 1, size - 2, 0, request) : 0;
  if (received < 0)
    text[0] = '\0';
  else
    text[1 + received] = '\0';
}

}  // namespace

DWORD GetReplycode(SOCKET s, const LPRINFO *request) {
  DebugLog(request, "Reading reply code from server.");
  char code = 0;
  int received = rrecv(s, &code, 1, 0, request);
  if (received < 0) return MakeResult(LPRERR_NOREPLY, WSAGetLastError());
  // The server closed before acknowledging: nothing arrived to judge by.
  if (received == 0) return MakeResult(LPRERR_NOREPLY, 0);
  if (code == 0) return 0;
  const BYTE refusal = static_cast<BYTE>(code);
  if (request->lperrstring != nullptr) {
    DebugLog(request, "Reply code was %d. Now reading error message from server.", refusal);
    ReadRefusalText(s, request, code);
    DebugLog(request, "Error message is: %s", request->lperrstringsize > 0 ? request->lperrstring : "");
  }
  return MakeResult(0, refusal);
}

DWORD SendCommand(SOCKET s, char code, const char *operand, bool readreply,
                  const LPRINFO *request) {
  DebugLog(request, "Sending command code %u to server with parm \"%s\".",
           static_cast<unsigned>(static_cast<BYTE>(code)), operand);
  const size_t length = std::strlen(operand);
  // Sized from the operand, so that a long operand is sent whole.
  char *command = static_cast<char *>(std::malloc(length + 1));
  if (command == nullptr) return MakeResult(0, WSAENOBUFS);
  command[0] = code;
  std::memcpy(command + 1, operand, length);
  int sent = rsend(s, command, static_cast<int>(length + 1), 0, request);
  int error = WSAGetLastError();
  std::free(command);
  if (sent < 0) return MakeResult(0, static_cast<WORD>(error));
  return readreply ? GetReplycode(s, request) : 0;
}

bool DiscardReply(SOCKET s, int chunk, const LPRINFO *request) {
  char buffer[1000];
  const int size = chunk > 0 && chunk < static_cast<int>(sizeof buffer) ? chunk : sizeof buffer;
  int received;
  while ((received = rrecv(s, buffer, size, 0, request)) > 0) {
  }
  return received == 0;
}

void CloseConnection(SOCKET s, DWORD result) {
  if (result != 0) SetLinger(s, 0);
  closesocket(s);
}

DWORD RunStatusExchange(LPRINFO *request, Exchange exchange) {
  SOCKET s;
  DWORD result = LPRConnect(request, &s, false);
  if (result != 0) return result;
  result = exchange(request, s);
  CloseConnection(s, result);
  return result;
}
