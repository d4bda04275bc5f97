// A scripted line-printer daemon for tests of the LPR client: for exact bytes on
// the wire and for faults a real server will not produce.
//
// FakeLpd listens on port 515 of a loopback address of its own (127.0.0.10 and
// up; 127.0.0.2 is the real server) and serves in a thread of the test process.
// Every connection it accepts plays the same script, a list of steps run in
// order, and the server records every byte it received and the client's port.
// After the last step the server closes the connection gracefully; a read step
// that meets the client's close or reset ends the conversation early.
//
//   FakeLpd lpd("127.0.0.10", FakeLpd::Script().ReadLine().Send("\1no queue\n"));
//   ASSERT_TRUE(lpd.Listening());
//   ... run the request against host 127.0.0.10 ...
//   EXPECT_EQ(lpd.Received(), "\2lp\n");
//
// Scripts for the other commands are built the same way: a queue listing is
// ReadLine().Send(listing) (closed after it), a removal ReadLine().Send(reply).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Holds Windows Sockets started for the lifetime of the object.
class WinsockSession {
public:
  WinsockSession();
  ~WinsockSession();
  WinsockSession(const WinsockSession &) = delete;
  WinsockSession &operator=(const WinsockSession &) = delete;
};

class FakeLpd {
public:
  class Script {
  public:
    Script &ReadBytes(size_t count);  // exactly count bytes
    Script &ReadLine();               // up to and including a line feed
    Script &ReadUntilNul();           // up to and including a 0x00 byte
    // The file that the last line read announced ("\2" or "\3", its size in
    // decimal, a blank, its name, "\n"): size bytes and the 0x00 end byte.
    Script &ReadAnnouncedFile();
    Script &ReadToEnd();              // until the client closes or resets
    Script &Send(const std::string &bytes);
    Script &Ack();                    // Send one 0x00 byte
    Script &Pause(size_t ms);         // lets the client read what was sent so far
    // Sends lines of filler, `bytes` in all, as fast as the client takes them;
    // ends early when the client closes or resets.
    Script &Flood(size_t bytes);
    Script &Close();                  // graceful close, the script ends here
    Script &Reset();                  // abortive close (linger 0), the script ends here

    // A print job accepted at every step: receive-job command, data file
    // command, data file, control file command, control file, each acknowledged
    // with 0; then reads until the client closes.
    static Script AcceptJob();

    enum class Kind { ReadBytes, ReadLine, ReadUntilNul, ReadAnnouncedFile, ReadToEnd,
                      Send, Pause, Flood, Close, Reset };
    struct Step {
      Kind kind;
      size_t count;
      std::string bytes;
    };
    std::vector<Step> steps;

  private:
    Script &Add(Kind kind, size_t count = 0, const std::string &bytes = {});
  };

  // Serves `connections` connections one after another, each with the script.
  FakeLpd(const char *address, Script script, int connections = 1);
  ~FakeLpd();
  FakeLpd(const FakeLpd &) = delete;
  FakeLpd &operator=(const FakeLpd &) = delete;

  bool Listening() const { return listener_ != INVALID_SOCKET; }

  // What connection `index` received and the client's port; both wait (at most
  // a few seconds) until that conversation has ended. Empty and 0 when it did
  // not take place.
  std::string Received(int index = 0);
  // What connection `index` has received so far, without waiting.
  std::string Receiving(int index = 0);
  int ClientPort(int index = 0);
  // Whether the client reset that connection (rather than closing it gracefully)
  // while the server was reading.
  bool ClientReset(int index = 0);
  int Accepted();  // connections accepted so far

private:
  struct Conversation {
    std::string received;
    int clientport = 0;
    bool reset = false;
    bool ended = false;
  };

  void Serve();
  SOCKET Accept();
  void Play(SOCKET s, size_t index);
  bool ReadUntil(SOCKET s, size_t index, char last);
  bool ReadCount(SOCKET s, size_t index, size_t count);
  int ReadSome(SOCKET s, size_t index, size_t most);
  bool WaitReadable(SOCKET s);
  // The conversation once it has ended (a default one if it never took place).
  Conversation Ended(int index);

  WinsockSession winsock_;
  Script script_;
  int connections_;
  SOCKET listener_ = INVALID_SOCKET;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Conversation> conversations_;
  std::string lastline_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A daemon that never answers: it listens, but its backlog is full, so a
// client's connection attempt is never completed (the client times out).
class StalledLpd {
public:
  explicit StalledLpd(const char *address);
  ~StalledLpd();
  StalledLpd(const StalledLpd &) = delete;
  StalledLpd &operator=(const StalledLpd &) = delete;

  // True once the backlog is full: a further connection attempt stays pending.
  bool Stalled() const { return stalled_; }

private:
  WinsockSession winsock_;
  SOCKET listener_ = INVALID_SOCKET;
  bool stalled_ = false;
  std::vector<SOCKET> fillers_;
};

// Holds the name server's port that the test runs' resolver asks (UDP port 53
// of 127.0.0.1) and never answers: while it exists, looking up a name that is
// not in /etc/hosts hangs until the resolver gives up, seconds later.
class SilentNameServer {
public:
  SilentNameServer();
  ~SilentNameServer();
  SilentNameServer(const SilentNameServer &) = delete;
  SilentNameServer &operator=(const SilentNameServer &) = delete;

  bool Bound() const { return socket_ != INVALID_SOCKET; }

private:
  WinsockSession winsock_;
  SOCKET socket_ = INVALID_SOCKET;
};

// A socket bound to 0.0.0.0:port (to hold a local port), or INVALID_SOCKET with
// the bind's error (WSAEADDRINUSE: something else holds the port already, such
// as a server listening on port 515).
SOCKET HoldPort(int port);
