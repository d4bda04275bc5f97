// The spooler end to end, as bench/spooler_run.sh runs it inside the test
// sandbox: TOLVANE.EXE as a program of its own, jobs printed into its port by a
// real Wine printer or written as a driver writes them, and the real LPD server
// (LPRng, queue lp, which keeps its jobs) as the receiver. Prints the results
// as a Markdown section.
//   usage: spoolerbench.exe LPRNG_SPOOL_DIR (as Wine sees it, ending in a backslash)
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "wine_printer.h"

namespace {

const char kSpool[] = "C:\\SPOOLBENCH\\";
std::string serverspool;  // the LPRng queue lp's directory

std::string Path(const std::string &name) { return kSpool + name; }

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string &path, const std::string &content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The names of the server's files matching pattern (hfA* tickets, dfA* data).
std::vector<std::string> ServerFiles(const char *pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((serverspool + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Data files that were not there before.
std::vector<std::string> NewData(const std::vector<std::string> &before) {
  std::vector<std::string> contents;
  for (const std::string &name : ServerFiles("dfA*")) {
    if (!std::binary_search(before.begin(), before.end(), name)) {
      contents.push_back(ReadAll(serverspool + name));
    }
  }
  return contents;
}

// A running TOLVANE.EXE with the given queues, settings and watch.
class Spooler {
public:
  Spooler(int queues, int timertick, bool watch) {
    CreateDirectoryA(kSpool, nullptr);
    DeleteFileA(Path("TOLVANE.SPL").c_str());
    std::string setup;
    for (int q = 0; q < queues; q++) {
      char line[60];
      snprintf(line, sizeof line, "lp 127.0.0.2 Q%03d.PRN l\n", q);
      setup += q == 0 ? "lp 127.0.0.2 A.PRN l\n" : line;
    }
    std::ofstream(Path("BENCH.QS")) << setup;
    WriteProfileStringA("TOLVANE", "SpoolDir", kSpool);
    WriteProfileStringA("TOLVANE", "INI-File", Path("BENCH.QS").c_str());
    WriteProfileStringA("TOLVANE", "TimerTick", std::to_string(timertick).c_str());
    WriteProfileStringA("TOLVANE", "LPRWaitTime", "300");
    WriteProfileStringA("TOLVANE", "MaxSpoolError", "5");
    WriteProfileStringA("TOLVANE", "WatchSpoolDir", watch ? "1" : "0");
    WriteProfileStringA("windows", "spooler", "yes");
    WriteProfileStringA("Quentaro", "user", "bench");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    char command[] = "TOLVANE.EXE";
    CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
    for (int i = 0; i < 400 && (main_ = FindWindowA("tolvane", nullptr)) == nullptr; i++) {
      Sleep(50);
    }
    Sleep(500);  // the first scan has run
  }
  ~Spooler() {
    TerminateProcess(pi_.hProcess, 0);
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool running() const { return main_ != nullptr; }
  // CPU time of the process in 100 ns units.
  ULONGLONG Cpu() const {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(pi_.hProcess, &created, &ended, &kernel, &user);
    auto value = [](FILETIME t) {
      return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
  }

private:
  PROCESS_INFORMATION pi_{};
  HWND main_ = nullptr;
};

bool WaitFor(const std::function<bool()> &done, DWORD ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
  return true;
}

// Documents printed back to back by one program: how many reached the server
// byte-identical to what the driver writes for each when printed alone.
std::string BackToBack(int count, bool watch) {
  Spooler spooler(1, 10, watch);
  ScopedWinePrinter printer("Bench back to back", Path("A.PRN").c_str());
  ScopedWinePrinter reference("Bench reference", Path("REF.PRN").c_str());
  const std::vector<std::string> before = ServerFiles("dfA*");
  std::vector<std::string> texts;
  for (int i = 0; i < count; i++) texts.push_back("document " + std::to_string(i));
  const DWORD start = GetTickCount();
  int ended = 0;
  for (const std::string &text : texts) ended += printer.PrintPage(text.c_str()) ? 1 : 0;
  const DWORD printing = GetTickCount() - start;
  // The timer's scan comes within TimerTick (10 s), the sends after it.
  WaitFor([&] { return NewData(before).size() >= static_cast<size_t>(count); }, 25000);
  std::vector<std::string> received = NewData(before);
  int intact = 0;
  for (const std::string &text : texts) {
    reference.PrintPage(text.c_str());
    const std::string job = ReadAll(Path("REF.PRN"));
    DeleteFileA(Path("REF.PRN").c_str());
    intact += std::count(received.begin(), received.end(), job) > 0 ? 1 : 0;
  }
  char row[200];
  snprintf(row, sizeof row, "| %d | %s | %d | %d | %d | %lu ms |\n", count,
           watch ? "on" : "off", ended, static_cast<int>(received.size()), intact, printing);
  return row;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p * (values.size() - 1) + 0.5);
  return values[at];
}

// From a file closed into the port until the server has the whole job, 5 jobs
// a round, rounds alternating between watch on and off.
std::string Latency(int rounds, std::mt19937 &random) {
  std::vector<double> on, off;
  for (int round = 0; round < rounds; round++) {
    const bool watch = round % 2 == 0;
    Spooler spooler(1, 10, watch);
    for (int job = 0; job < 5; job++) {
      Sleep(random() % 2000);  // jobs come at any phase of the timer
      const size_t tickets = ServerFiles("hfA*").size();
      const DWORD start = GetTickCount();
      WriteAll(Path("A.PRN"), "latency job " + std::to_string(job) + std::string(50000, 'l'));
      if (!WaitFor([&] { return ServerFiles("hfA*").size() > tickets; }, 30000)) continue;
      (watch ? on : off).push_back((GetTickCount() - start) / 1000.0);
    }
  }
  char text[400];
  snprintf(text, sizeof text,
           "| on | %zu | %.2f s | %.2f s |\n| off | %zu | %.2f s | %.2f s |\n", on.size(),
           Percentile(on, 0.5), Percentile(on, 0.95), off.size(), Percentile(off, 0.5),
           Percentile(off, 0.95));
  return text;
}

// 1,000 files into one port, each written once the one before has been taken
// over (as one driver writes jobs one after another); jobs/s until the server
// has them all.
double Throughput(int files) {
  Spooler spooler(1, 10, true);
  const size_t tickets = ServerFiles("hfA*").size();
  const DWORD start = GetTickCount();
  for (int i = 0; i < files; i++) {
    WaitFor([] { return !Exists(Path("A.PRN")); }, 10000);
    WriteAll(Path("A.PRN"), "throughput job " + std::to_string(i) + std::string(10000, 't'));
  }
  WaitFor([&] { return ServerFiles("hfA*").size() >= tickets + files; }, 600000);
  const double seconds = (GetTickCount() - start) / 1000.0;
  return (ServerFiles("hfA*").size() - tickets) / seconds;
}

// CPU of the idle spooler with 200 queues, watch on.
double IdleCpu(int seconds) {
  Spooler spooler(200, 10, true);
  Sleep(3000);
  const ULONGLONG before = spooler.Cpu();
  Sleep(seconds * 1000);
  return (spooler.Cpu() - before) / (seconds * 1e7) * 100.0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: spoolerbench LPRNG_QUEUE_DIR [THROUGHPUT_FILES]\n");
    return 2;
  }
  serverspool = argv[1];
  const int files = argc > 2 ? atoi(argv[2]) : 1000;
  if (!InstallWinePostScriptDriver()) {
    fprintf(stderr, "spoolerbench: no Wine PostScript driver\n");
    return 1;
  }
  std::mt19937 random(14);
  std::string out;
  out += "### Back to back\n\nOne program prints the documents through a Wine printer into one "
         "port as fast as it can (TimerTick 10). Intact: byte-identical to what the driver "
         "writes for the document printed alone (each document's text is its own, so an "
         "intact job is one document, whole).\n\n"
         "| documents | watch | EndDoc succeeded | jobs on the server | intact | printing took "
         "|\n|---|---|---|---|---|---|\n";
  for (int count : {5, 50}) {
    for (bool watch : {true, false}) out += BackToBack(count, watch);
  }
  fprintf(stderr, "%s", out.c_str());
  out += "\n### Latency\n\nFrom a 50 KB file closed into the port until the server has the "
         "whole job, TimerTick 10; rounds of 5 jobs alternate between watch on and off.\n\n"
         "| watch | jobs | median | p95 |\n|---|---|---|---|\n";
  out += Latency(8, random);
  fprintf(stderr, "%s", out.c_str());
  // Measured before the throughput run, whose jobs fill the server's queue.
  const double idle = IdleCpu(30);
  const double spooler = Throughput(files);
  char line[300];
  snprintf(line, sizeof line,
           "\n### Throughput\n\n%d files of 10 KB into one port, each written once the one "
           "before was taken over: %.1f jobs/s until the server had them all (LPRng lpr: see "
           "below).\n",
           files, spooler);
  out += line;
  snprintf(line, sizeof line,
           "\n### Idle cost\n\nCPU of the idle spooler with 200 queues, watch on, TimerTick 10, "
           "over 30 s: %.2f%%.\n",
           idle);
  out += line;
  printf("%s", out.c_str());
  return 0;
}
