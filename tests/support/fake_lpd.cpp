#include "fake_lpd.h"

#include <chrono>
#include <cstdlib>

namespace {

constexpr u_short kLpdPort = 515;
constexpr long kPollMicroseconds = 50 * 1000;
constexpr auto kEndWait = std::chrono::seconds(10);
constexpr long kFillerWaitMicroseconds = 500 * 1000;
constexpr int kMostFillers = 16;

sockaddr_in SocketAddress(const char *address, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(address);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

SOCKET Listen(const char *address, int backlog) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in a = SocketAddress(address, kLpdPort);
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, backlog) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

void ResetSocket(SOCKET s) {
  linger abortive{1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&abortive), sizeof abortive);
  closesocket(s);
}

bool SendAll(SOCKET s, const std::string &bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = send(s, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool SendFlood(SOCKET s, size_t bytes) {
  std::string filler;
  while (filler.size() < 64 * 1024) filler += "flooding the client with lines of text\n";
  for (size_t sent = 0; sent < bytes; sent += filler.size()) {
    if (bytes - sent < filler.size()) filler.resize(bytes - sent);
    if (!SendAll(s, filler)) return false;
  }
  return true;
}

// Whether a connection whose receive side has ended was reset by the client.
// Under Wine a receive after a reset reports the end of the stream like a
// graceful close does; a send tells them apart: it fails at once only after a
// reset. The probe byte reaches no one (the client has closed).
bool WasReset(SOCKET s) {
  return send(s, "", 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAECONNRESET;
}

// True when a non-blocking connect of s completed within `microseconds`.
bool Connected(SOCKET s, long microseconds) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  timeval wait{0, microseconds};
  return select(0, nullptr, &writable, nullptr, &wait) == 1;
}

}  // namespace

WinsockSession::WinsockSession() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}

WinsockSession::~WinsockSession() { WSACleanup(); }

FakeLpd::Script &FakeLpd::Script::Add(Kind kind, size_t count, const std::string &bytes) {
  steps.push_back(Step{kind, count, bytes});
  return *this;
}

FakeLpd::Script &FakeLpd::Script::ReadBytes(size_t count) { return Add(Kind::ReadBytes, count); }
FakeLpd::Script &FakeLpd::Script::ReadLine() { return Add(Kind::ReadLine); }
FakeLpd::Script &FakeLpd::Script::ReadUntilNul() { return Add(Kind::ReadUntilNul); }
FakeLpd::Script &FakeLpd::Script::ReadAnnouncedFile() { return Add(Kind::ReadAnnouncedFile); }
FakeLpd::Script &FakeLpd::Script::ReadToEnd() { return Add(Kind::ReadToEnd); }
FakeLpd::Script &FakeLpd::Script::Send(const std::string &bytes) { return Add(Kind::Send, 0, bytes); }
FakeLpd::Script &FakeLpd::Script::Ack() { return Send(std::string(1, '\0')); }
FakeLpd::Script &FakeLpd::Script::Pause(size_t ms) { return Add(Kind::Pause, ms); }
FakeLpd::Script &FakeLpd::Script::Flood(size_t bytes) { return Add(Kind::Flood, bytes); }
FakeLpd::Script &FakeLpd::Script::Close() { return Add(Kind::Close); }
FakeLpd::Script &FakeLpd::Script::Reset() { return Add(Kind::Reset); }

FakeLpd::Script FakeLpd::Script::AcceptJob() {
  Script script;
  script.ReadLine().Ack()
      .ReadLine().Ack().ReadAnnouncedFile().Ack()
      .ReadLine().Ack().ReadAnnouncedFile().Ack()
      .ReadToEnd();
  return script;
}

FakeLpd::FakeLpd(const char *address, Script script, int connections)
    : script_(std::move(script)), connections_(connections) {
  listener_ = Listen(address, SOMAXCONN);
  if (Listening()) thread_ = std::thread(&FakeLpd::Serve, this);
}

FakeLpd::~FakeLpd() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (Listening()) closesocket(listener_);
}

void FakeLpd::Serve() {
  for (int i = 0; i < connections_; ++i) {
    if (!WaitReadable(listener_)) return;
    const size_t index = static_cast<size_t>(i);
    SOCKET s = Accept();
    if (s != INVALID_SOCKET) Play(s, index);
    std::lock_guard<std::mutex> lock(mutex_);
    conversations_[index].ended = true;
    changed_.notify_all();
  }
}

// Takes the next connection and starts its record. A client that reset its
// connection before the server took it leaves a connection that cannot be
// accepted (under Wine); it counts as a conversation the client reset at once.
SOCKET FakeLpd::Accept() {
  sockaddr_in peer{};
  int size = sizeof peer;
  SOCKET s = accept(listener_, reinterpret_cast<sockaddr *>(&peer), &size);
  std::lock_guard<std::mutex> lock(mutex_);
  conversations_.emplace_back();
  if (s == INVALID_SOCKET)
    conversations_.back().reset = true;
  else
    conversations_.back().clientport = ntohs(peer.sin_port);
  return s;
}

void FakeLpd::Play(SOCKET s, size_t index) {
  for (const Script::Step &step : script_.steps) {
    bool ok = true;
    switch (step.kind) {
      case Script::Kind::ReadBytes:
        ok = ReadCount(s, index, step.count);
        break;
      case Script::Kind::ReadLine:
        ok = ReadUntil(s, index, '\n');
        break;
      case Script::Kind::ReadUntilNul:
        ok = ReadUntil(s, index, '\0');
        break;
      case Script::Kind::ReadAnnouncedFile:
        ok = ReadCount(s, index, std::strtoull(lastline_.c_str() + 1, nullptr, 10) + 1);
        break;
      case Script::Kind::ReadToEnd:
        while (ReadSome(s, index, 4096) > 0) {
        }
        break;
      case Script::Kind::Send:
        ok = SendAll(s, step.bytes);
        break;
      case Script::Kind::Pause:
        Sleep(static_cast<DWORD>(step.count));
        break;
      case Script::Kind::Flood:
        ok = SendFlood(s, step.count);
        break;
      case Script::Kind::Close:
        closesocket(s);
        return;
      case Script::Kind::Reset:
        ResetSocket(s);
        return;
    }
    if (!ok) break;
  }
  closesocket(s);
}

bool FakeLpd::ReadUntil(SOCKET s, size_t index, char last) {
  lastline_.clear();
  char c = 0;
  do {
    if (ReadSome(s, index, 1) <= 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    c = conversations_[index].received.back();
    lastline_ += c;
  } while (c != last);
  return true;
}

bool FakeLpd::ReadCount(SOCKET s, size_t index, size_t count) {
  while (count > 0) {
    int n = ReadSome(s, index, count < 4096 ? count : 4096);
    if (n <= 0) return false;
    count -= static_cast<size_t>(n);
  }
  return true;
}

int FakeLpd::ReadSome(SOCKET s, size_t index, size_t most) {
  if (!WaitReadable(s)) return -1;
  char buffer[4096];
  int n = recv(s, buffer, static_cast<int>(most < sizeof buffer ? most : sizeof buffer), 0);
  const bool reset = (n == SOCKET_ERROR && WSAGetLastError() == WSAECONNRESET) || (n == 0 && WasReset(s));
  std::lock_guard<std::mutex> lock(mutex_);
  if (n > 0) conversations_[index].received.append(buffer, static_cast<size_t>(n));
  if (reset) conversations_[index].reset = true;
  return n;
}

// Waits until s is readable; false once the server is being stopped.
bool FakeLpd::WaitReadable(SOCKET s) {
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval poll{0, kPollMicroseconds};
    int ready = select(0, &readable, nullptr, nullptr, &poll);
    if (ready != 0) return ready > 0;
  }
  return false;
}

FakeLpd::Conversation FakeLpd::Ended(int index) {
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t i = static_cast<size_t>(index);
  changed_.wait_for(lock, kEndWait, [&] { return conversations_.size() > i && conversations_[i].ended; });
  return conversations_.size() > i ? conversations_[i] : Conversation();
}

std::string FakeLpd::Received(int index) { return Ended(index).received; }

std::string FakeLpd::Receiving(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t i = static_cast<size_t>(index);
  return i < conversations_.size() ? conversations_[i].received : std::string();
}
int FakeLpd::ClientPort(int index) { return Ended(index).clientport; }
bool FakeLpd::ClientReset(int index) { return Ended(index).reset; }

int FakeLpd::Accepted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(conversations_.size());
}

StalledLpd::StalledLpd(const char *address) {
  listener_ = Listen(address, 0);
  if (listener_ == INVALID_SOCKET) return;
  // Connections of our own fill the backlog until one is left waiting.
  sockaddr_in server = SocketAddress(address, kLpdPort);
  for (int i = 0; i < kMostFillers; ++i) {
    SOCKET filler = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonblocking = 1;
    ioctlsocket(filler, FIONBIO, &nonblocking);
    connect(filler, reinterpret_cast<sockaddr *>(&server), sizeof server);
    if (!Connected(filler, kFillerWaitMicroseconds)) {
      closesocket(filler);
      stalled_ = !fillers_.empty();
      return;
    }
    fillers_.push_back(filler);
  }
}

StalledLpd::~StalledLpd() {
  for (SOCKET filler : fillers_) ResetSocket(filler);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
}

SilentNameServer::SilentNameServer() {
  socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (socket_ == INVALID_SOCKET) return;
  sockaddr_in address = SocketAddress("127.0.0.1", 53);
  if (bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
}

SilentNameServer::~SilentNameServer() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

SOCKET HoldPort(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in any = SocketAddress("0.0.0.0", port);
  if (bind(s, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0) {
    const int error = WSAGetLastError();
    closesocket(s);
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return s;
}
