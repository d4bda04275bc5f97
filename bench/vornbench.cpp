// vornbench: print jobs through LPRSENDFILE in one process, timed from inside,
// for bench/run.sh. Not a test: it only measures.
//
//   vornbench user NAME                       sets the user name the jobs carry
//   vornbench send HOST QUEUE FILE COUNT      COUNT jobs one after another
//   vornbench sustain HOST QUEUE FILE SECONDS as many jobs as SECONDS allow
//   vornbench raw HOST PORT FILE COUNT        the file over a plain connection
//   vornbench lookup COUNT                    the local host-name lookup of a job
//
// send prints "job MS" per job, then "cpu MS failed N first RESULT"; sustain
// prints "jobs N failed N seconds S first RESULT"; raw prints "job MS" per copy;
// lookup prints "lookup MS MS" per lookup, on this thread and in a worker.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorn.h"

namespace {

constexpr int kRawBlock = 65536;

double Now() {
  static LARGE_INTEGER frequency;
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// User and kernel time of this process so far, in milliseconds.
double CpuMs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME &t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

struct Batch {
  LPRINFO info{};
  int ok = 0;
  int failed = 0;
  DWORD first = 0;  // the first failure's result code

  Batch(HWND window, const char *host, const char *queue, const char *file) {
    info.structsize = sizeof info;
    info.hwndrequest = window;
    info.notifymsg = WM_USER + 5;
    info.filetype = 'l';
    lstrcpynA(info.hostname, host, sizeof info.hostname);
    lstrcpynA(info.queuename, queue, sizeof info.queuename);
    lstrcpynA(info.filename, file, sizeof info.filename);
  }

  // One job; its wall time in milliseconds.
  double Job() {
    LPRINFO copy = info;
    const double start = Now();
    const DWORD result = LPRSENDFILE(&copy);
    const double took = Now() - start;
    if (result == 0) {
      ++ok;
    } else if (failed++ == 0) {
      first = result;
    }
    return took;
  }
};

int Send(HWND window, char **argv) {
  Batch batch(window, argv[0], argv[1], argv[2]);
  const int count = std::atoi(argv[3]);
  std::vector<double> times;
  const double cpu = CpuMs();
  for (int i = 0; i < count; ++i) times.push_back(batch.Job());
  const double used = CpuMs() - cpu;
  for (double t : times) std::printf("job %.3f\n", t);
  std::printf("cpu %.1f failed %d first %lu\n", used, batch.failed, batch.first);
  return batch.failed == 0 ? 0 : 1;
}

int Sustain(HWND window, char **argv) {
  Batch batch(window, argv[0], argv[1], argv[2]);
  const double seconds = std::atof(argv[3]);
  const double start = Now();
  while (Now() - start < seconds * 1000.0) batch.Job();
  std::printf("jobs %d failed %d seconds %.2f first %lu\n", batch.ok, batch.failed,
              (Now() - start) / 1000.0, batch.first);
  return batch.failed == 0 ? 0 : 1;
}

// One copy: connect, send the file in 64 KiB blocks, close the sending side and
// wait for the sink to close, so that every byte has arrived.
bool RawCopy(const sockaddr_in &sink, const char *path, char *block) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  bool ok = connect(s, reinterpret_cast<const sockaddr *>(&sink), sizeof sink) == 0;
  DWORD got = 0;
  while (ok && ReadFile(file, block, kRawBlock, &got, nullptr) && got > 0) {
    for (DWORD at = 0; ok && at < got;) {
      const int sent = send(s, block + at, static_cast<int>(got - at), 0);
      ok = sent > 0;
      if (ok) at += sent;
    }
  }
  shutdown(s, SD_SEND);
  while (ok && recv(s, block, kRawBlock, 0) > 0) {
  }
  closesocket(s);
  CloseHandle(file);
  return ok;
}

int Raw(char **argv) {
  sockaddr_in sink{};
  sink.sin_family = AF_INET;
  sink.sin_addr.s_addr = inet_addr(argv[0]);
  sink.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  const int count = std::atoi(argv[3]);
  std::vector<char> block(kRawBlock);
  std::vector<double> times;
  int failed = 0;
  const double cpu = CpuMs();
  for (int i = 0; i < count; ++i) {
    const double start = Now();
    if (!RawCopy(sink, argv[2], block.data())) ++failed;
    times.push_back(Now() - start);
  }
  const double used = CpuMs() - cpu;
  for (double t : times) std::printf("job %.3f\n", t);
  std::printf("cpu %.1f failed %d first 0\n", used, failed);
  return failed == 0 ? 0 : 1;
}

// What the local host-name lookup of every job costs: gethostname and
// gethostbyname on this thread, and the same in a worker thread that is waited
// for, as the library runs it to keep the caller's windows alive.
DWORD WINAPI LookupLocalName(LPVOID) {
  char name[256] = "";
  gethostname(name, sizeof name);
  gethostbyname(name);
  return 0;
}

int Lookup(char **argv) {
  const int count = std::atoi(argv[0]);
  std::vector<double> direct, threaded;
  for (int i = 0; i < count; ++i) {
    double start = Now();
    LookupLocalName(nullptr);
    direct.push_back(Now() - start);
    start = Now();
    HANDLE thread = CreateThread(nullptr, 0, LookupLocalName, nullptr, 0, nullptr);
    MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    CloseHandle(thread);
    threaded.push_back(Now() - start);
  }
  for (int i = 0; i < count; ++i) std::printf("lookup %.3f %.3f\n", direct[i], threaded[i]);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vornbench user NAME | send HOST QUEUE FILE COUNT |\n"
               "       sustain HOST QUEUE FILE SECONDS | raw HOST PORT FILE COUNT |\n"
               "       lookup COUNT\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const char *mode = argv[1];
  if (std::strcmp(mode, "user") == 0)
    return WriteProfileStringA("Quentaro", "user", argv[2]) ? 0 : 1;
  if (std::strcmp(mode, "lookup") == 0) {
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return 1;
    const int rc = Lookup(argv + 2);
    WSACleanup();
    return rc;
  }
  if (argc != 6) return Usage();
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return 1;
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  int rc;
  if (std::strcmp(mode, "send") == 0)
    rc = Send(window, argv + 2);
  else if (std::strcmp(mode, "sustain") == 0)
    rc = Sustain(window, argv + 2);
  else if (std::strcmp(mode, "raw") == 0)
    rc = Raw(argv + 2);
  else
    rc = Usage();
  DestroyWindow(window);
  WSACleanup();
  std::fflush(stdout);
  return rc;
}
