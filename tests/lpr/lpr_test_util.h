// What the print-job tests share: a request record, files to print, the names
// the library puts on the wire, and a fresh loopback address per fake server.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorn.h"

// Each fake server gets an address of its own, so that one test's finished
// connections never meet the next test's: 127.<program>.x.y, where the test
// program passes its own number (the real server is on 127.0.0.2).
inline std::string NextServerAddress(int program) {
  static int next = 0;
  const int n = next++;
  return "127." + std::to_string(program) + "." + std::to_string(n / 200 % 250) + "." +
         std::to_string(10 + n % 200);
}

inline DWORD Result(WORD error, WORD param) { return MAKELONG(error, param); }

inline LPRINFO PrintRequest(HWND hwnd, const std::string &host, const std::string &file) {
  LPRINFO info{};
  info.structsize = sizeof info;
  info.hwndrequest = hwnd;
  info.notifymsg = WM_USER + 5;
  info.filetype = 'l';
  lstrcpynA(info.hostname, host.c_str(), sizeof info.hostname);
  lstrcpynA(info.queuename, "lp", sizeof info.queuename);
  lstrcpynA(info.filename, file.c_str(), sizeof info.filename);
  return info;
}

// Writes a file (binary) and removes it when the object goes.
class TestFile {
public:
  TestFile(const std::string &path, const std::string &content) : path_(path) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
  }
  ~TestFile() { DeleteFileA(path_.c_str()); }
  TestFile(const TestFile &) = delete;
  TestFile &operator=(const TestFile &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// Where two byte strings first differ (npos: nowhere), so that a failure names
// an offset instead of printing megabytes.
inline size_t FirstDifference(const std::string &a, const std::string &b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : common;
}

// Bytes 0..255 over and over: every byte value, no line structure.
inline std::string BinaryContent(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// This machine's name as the library puts it into job names: the official name
// of its host entry when there is one, else what gethostname reports.
inline std::string LocalHostName() {
  char name[256] = "";
  gethostname(name, sizeof name);
  const hostent *entry = gethostbyname(name);
  return entry != nullptr && entry->h_name != nullptr && entry->h_name[0] ? entry->h_name : name;
}

// The job number the next job takes: the library keeps the stored counter in
// step with its own (values of 1000 and above start again at 1).
inline int StoredJobCounter() {
  int value = static_cast<int>(GetPrivateProfileIntA("VORN", "jobnumber", 1, "VORN.INI"));
  return value >= 1000 ? 1 : value;
}

inline std::string JobFileName(const char *prefix, int job) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", job);
  return prefix + std::string(number) + LocalHostName();
}

// The real LPD server of the test run and the spool directory of its queue "lp",
// as Wine sees it; false when the run has none.
struct RealServer {
  std::string host;
  std::string spooldir;
};

inline bool FindRealServer(RealServer *server) {
  const char *host = std::getenv("ARDENVALE_LPD_HOST");
  const char *spool = std::getenv("ARDENVALE_LPD_SPOOL");
  if (host == nullptr || spool == nullptr) return false;
  server->host = host;
  server->spooldir = std::string("Z:") + spool + "/lp/";
  return true;
}

// Whether a long listing shows the job: its owner field ends in "+number".
inline bool ListsJob(const std::string &listing, int job) {
  const std::string tag = "+" + std::to_string(job);
  for (size_t at = listing.find(tag); at != std::string::npos; at = listing.find(tag, at + 1)) {
    const size_t end = at + tag.size();
    if (end == listing.size() || !isdigit(static_cast<unsigned char>(listing[end]))) return true;
  }
  return false;
}
