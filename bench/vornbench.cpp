// vornbench: print jobs through LPRSENDFILE in one process, timed from inside,
// for bench/run.sh. Not a test: it only measures.
//
//   vornbench user NAME                       sets the user name the jobs carry
//   vornbench blocksize BYTES|-               sets (or removes) VORN.INI's BlockSize
//   vornbench send HOST QUEUE FILE COUNT      COUNT jobs one after another
//   vornbench sustain HOST QUEUE FILE SECONDS as many jobs as SECONDS allow
//   vornbench raw HOST PORT FILE COUNT        the file over a plain connection
//   vornbench plain HOST QUEUE FILE COUNT     a print job by a plain blocking sender
//   vornbench cancel HOST QUEUE FILE COUNT    jobs cancelled while the file is sent
//   vornbench lookup COUNT                    the local host-name lookup of a job
//   vornbench costs COUNT [NAME]              what the calls of a block and a job cost
//
// send prints "job MS" per job, then "cpu MS failed N first RESULT"; sustain
// prints "jobs N failed N seconds S first RESULT"; raw and plain print "job MS"
// per copy; cancel prints "cancel MS MS RESULT" per job: from the cancel's
// message being posted to the request's end, and to the window procedure seeing
// it; lookup prints "lookup MS MS" per lookup, on this thread and in a worker;
// costs prints "cost NAME NS" per call.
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
  DWORD last = 0;   // the last job's result code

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
    last = result;
    if (result == 0) {
      ++ok;
    } else if (failed++ == 0) {
      first = result;
    }
    return took;
  }
};

int Send(HWND window, char **argv, int) {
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

int Sustain(HWND window, char **argv, int) {
  Batch batch(window, argv[0], argv[1], argv[2]);
  const double seconds = std::atof(argv[3]);
  const double start = Now();
  while (Now() - start < seconds * 1000.0) batch.Job();
  std::printf("jobs %d failed %d seconds %.2f first %lu\n", batch.ok, batch.failed,
              (Now() - start) / 1000.0, batch.first);
  return batch.failed == 0 ? 0 : 1;
}

// Sends all of a buffer on a blocking socket.
bool SendAll(SOCKET s, const char *data, size_t size) {
  for (size_t at = 0; at < size;) {
    const int sent = send(s, data + at, static_cast<int>(size - at), 0);
    if (sent <= 0) return false;
    at += static_cast<size_t>(sent);
  }
  return true;
}

// Sends the file's bytes in 64 KiB blocks.
bool SendFileBytes(SOCKET s, HANDLE file, char *block) {
  DWORD got = 0;
  while (ReadFile(file, block, kRawBlock, &got, nullptr) && got > 0)
    if (!SendAll(s, block, got)) return false;
  return true;
}

SOCKET ConnectTo(const char *host, u_short port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr(host);
  to.sin_port = htons(port);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  // As the library does: a command or an end byte must not wait for the
  // acknowledgement of the segment before it.
  BOOL nodelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&nodelay), sizeof nodelay);
  if (connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// One copy: connect, send the file in 64 KiB blocks, close the sending side and
// wait for the sink to close, so that every byte has arrived.
bool RawCopy(const char *host, u_short port, const char *path, char *block) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  SOCKET s = ConnectTo(host, port);
  bool ok = s != INVALID_SOCKET && SendFileBytes(s, file, block);
  if (s != INVALID_SOCKET) {
    shutdown(s, SD_SEND);
    while (ok && recv(s, block, kRawBlock, 0) > 0) {
    }
    closesocket(s);
  }
  CloseHandle(file);
  return ok;
}

// Sends a command line (or a file's end byte) and reads the one-byte answer.
bool Exchange(SOCKET s, const char *data, size_t size) {
  char ack = 1;
  return SendAll(s, data, size) && recv(s, &ack, 1, 0) == 1 && ack == 0;
}

// One print job the plainest way: blocking calls, no message pump, no progress,
// a fixed job name; the exchange is the library's.
bool PlainJob(const char *host, const char *queue, const char *path, char *block) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  GetFileSizeEx(file, &size);
  SOCKET s = ConnectTo(host, 515);
  char line[300];
  const char control[] = "Hbench\nPbench\nJbench\nldfA001bench\nUdfA001bench\nNbench\n";
  bool ok = s != INVALID_SOCKET;
  if (ok) {
    snprintf(line, sizeof line, "\2%s\n", queue);
    ok = Exchange(s, line, std::strlen(line));
  }
  if (ok) {
    snprintf(line, sizeof line, "\3%lld dfA001bench\n", size.QuadPart);
    ok = Exchange(s, line, std::strlen(line)) && SendFileBytes(s, file, block) &&
         Exchange(s, "", 1);
  }
  if (ok) {
    snprintf(line, sizeof line, "\2%u cfA001bench\n", static_cast<unsigned>(sizeof control - 1));
    ok = Exchange(s, line, std::strlen(line)) && Exchange(s, control, sizeof control);
  }
  if (s != INVALID_SOCKET) closesocket(s);
  CloseHandle(file);
  return ok;
}

// COUNT copies (raw) or jobs (plain), each timed.
int Plain(char **argv, bool job) {
  const int count = std::atoi(argv[3]);
  std::vector<char> block(kRawBlock);
  std::vector<double> times;
  int failed = 0;
  const double cpu = CpuMs();
  for (int i = 0; i < count; ++i) {
    const double start = Now();
    const bool ok = job ? PlainJob(argv[0], argv[1], argv[2], block.data())
                        : RawCopy(argv[0], static_cast<u_short>(std::atoi(argv[1])), argv[2],
                                  block.data());
    if (!ok) ++failed;
    times.push_back(Now() - start);
  }
  const double used = CpuMs() - cpu;
  for (double t : times) std::printf("job %.3f\n", t);
  std::printf("cpu %.1f failed %d first 0\n", used, failed);
  return failed == 0 ? 0 : 1;
}

// A cancel as a user gives it: a message posted to the request's window from
// elsewhere (here a thread) after a while; its window procedure cancels.
constexpr UINT kCancelMessage = WM_APP + 1;
double cancelposted;  // when the cancel's message was posted
double cancelseen;    // when the window procedure got it

LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == kCancelMessage) {
    cancelseen = Now();
    LPRCANCEL(hwnd);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

struct DelayedCancel {
  HWND window;
  DWORD ms;
};

DWORD WINAPI PostCancelLater(LPVOID param) {
  const auto *cancel = static_cast<const DelayedCancel *>(param);
  Sleep(cancel->ms);
  cancelposted = Now();
  PostMessageA(cancel->window, kCancelMessage, 0, 0);
  return 0;
}

// The cancel comes a random while into the file's sending (the first quarter
// second is spent connecting and naming the job on a busy machine).
int Cancel(HWND window, char **argv, int) {
  Batch batch(window, argv[0], argv[1], argv[2]);
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    DelayedCancel cancel{window, 300 + static_cast<DWORD>(std::rand() % 500)};
    cancelposted = cancelseen = 0;
    HANDLE thread = CreateThread(nullptr, 0, PostCancelLater, &cancel, 0, nullptr);
    batch.Job();
    const double ended = Now();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::printf("cancel %.3f %.3f %lu\n", ended - cancelposted, cancelseen - cancelposted,
                batch.last);
  }
  return 0;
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

// What one call costs, the calls a job or a block of it makes: timed here; run
// one NAME under strace to count its system calls and wineserver requests.
struct Cost {
  const char *name;
  void (*call)(HWND window);
};

HANDLE costmutex;
constexpr const char *kCostIni = "VORNBNCH.INI";
SOCKET costsocket = INVALID_SOCKET;

const Cost kCosts[] = {
    {"GetTickCount64", [](HWND) { GetTickCount64(); }},
    {"QueryPerformanceCounter",
     [](HWND) {
       LARGE_INTEGER t;
       QueryPerformanceCounter(&t);
     }},
    {"PeekMessage-empty",
     [](HWND) {
       MSG msg;
       PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
     }},
    {"SendMessage-own-window", [](HWND window) { SendMessageA(window, WM_USER + 5, 4, 0); }},
    {"select-zero-timeout",
     [](HWND) {
       fd_set set;
       FD_ZERO(&set);
       FD_SET(costsocket, &set);
       timeval zero{0, 0};
       select(0, nullptr, &set, nullptr, &zero);
     }},
    {"named-mutex-wait-release",
     [](HWND) {
       WaitForSingleObject(costmutex, INFINITE);
       ReleaseMutex(costmutex);
     }},
    {"ini-flush", [](HWND) { WritePrivateProfileStringA(nullptr, nullptr, nullptr, kCostIni); }},
    {"ini-read", [](HWND) { GetPrivateProfileIntA("VORN", "jobnumber", 1, kCostIni); }},
    {"ini-write",
     [](HWND) {
       static unsigned n;
       char text[16];
       snprintf(text, sizeof text, "%u", ++n % 999 + 1);
       WritePrivateProfileStringA("VORN", "jobnumber", text, kCostIni);
     }},
    {"gethostname",
     [](HWND) {
       char name[256];
       gethostname(name, sizeof name);
     }},
};

int Costs(HWND window, char **argv, int argc) {
  const int count = std::atoi(argv[0]);
  costmutex = CreateMutexA(nullptr, FALSE, "vornbench costs");
  costsocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  for (const Cost &cost : kCosts) {
    if (argc > 1 && std::strcmp(argv[1], cost.name) != 0) continue;
    const double start = Now();
    for (int i = 0; i < count; ++i) cost.call(window);
    std::printf("cost %s %.0f\n", cost.name, (Now() - start) * 1e6 / count);
  }
  closesocket(costsocket);
  CloseHandle(costmutex);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kCostIni);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: vornbench user NAME | blocksize BYTES|- | send HOST QUEUE FILE COUNT |\n"
               "       sustain HOST QUEUE FILE SECONDS | raw HOST PORT FILE COUNT |\n"
               "       plain HOST QUEUE FILE COUNT | cancel HOST QUEUE FILE COUNT |\n"
               "       lookup COUNT | costs COUNT [NAME]\n");
  return 2;
}

HWND CreateBenchWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = BenchWindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "vornbench";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "vornbench", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                         nullptr);
}

int RunMode(const char *mode, int argc, char **argv) {
  if (std::strcmp(mode, "lookup") == 0) return Lookup(argv);
  if (std::strcmp(mode, "raw") == 0 && argc == 4) return Plain(argv, false);
  if (std::strcmp(mode, "plain") == 0 && argc == 4) return Plain(argv, true);
  int (*run)(HWND, char **, int) = nullptr;
  if (std::strcmp(mode, "costs") == 0)
    run = Costs;
  else if (argc != 4)
    return Usage();
  else if (std::strcmp(mode, "send") == 0)
    run = Send;
  else if (std::strcmp(mode, "sustain") == 0)
    run = Sustain;
  else if (std::strcmp(mode, "cancel") == 0)
    run = Cancel;
  else
    return Usage();
  HWND window = CreateBenchWindow();
  const int rc = run(window, argv, argc);
  DestroyWindow(window);
  return rc;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  const char *mode = argv[1];
  if (std::strcmp(mode, "user") == 0)
    return WriteProfileStringA("Quentaro", "user", argv[2]) ? 0 : 1;
  if (std::strcmp(mode, "blocksize") == 0)
    return WritePrivateProfileStringA("VORN", "BlockSize",
                                      std::strcmp(argv[2], "-") == 0 ? nullptr : argv[2],
                                      "VORN.INI")
               ? 0
               : 1;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(1, 1), &wsa) != 0) return 1;
  const int rc = RunMode(mode, argc - 2, argv + 2);
  WSACleanup();
  std::fflush(stdout);
  return rc;
}
