// The spooler end to end, as bench/spooler_run.sh runs it inside the test
// sandbox: TOLVANE.EXE as a program of its own, jobs printed into its port by a
// real Wine printer or written as a driver writes them, and the real LPD server
// (LPRng, queue lp, which keeps its jobs) as the receiver.
//   spoolerbench endtoend LPRNG_QUEUE_DIR   back to back and latency, as Markdown
//   spoolerbench throughput SOURCE_DIR COUNT RELEASE_FILE
//   spoolerbench idle STOP_FILE
// Directories as Wine sees them, ending in a backslash.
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

// The names of a directory's files matching pattern, sorted.
std::vector<std::string> Files(const std::string &dir, const char *pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// The server's files matching pattern (hfA* tickets, dfA* data).
std::vector<std::string> ServerFiles(const char *pattern) { return Files(serverspool, pattern); }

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
    // An earlier run's files would be adopted at the start and sent again.
    CreateDirectoryA(kSpool, nullptr);
    for (const std::string &name : Files(kSpool, "*")) DeleteFileA(Path(name).c_str());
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
private:
  PROCESS_INFORMATION pi_{};
  HWND main_ = nullptr;
};

bool WaitFor(const std::function<bool()> &done, DWORD ms, DWORD poll = 20) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(poll);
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
  if (values.empty()) return 0;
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

// Unix time in seconds, the clock bench/lpd_drain.py stamps arrivals with.
double UnixTime() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return (ticks - 116444736000000000ULL) / 1e7;
}

// Files of the source directory 1 .. count into one port, each written once the
// one before has been taken over (as one driver writes jobs one after another).
// The spooler runs until the release file exists (bench/spooler_run.sh makes
// it once the server has counted the jobs and the spooler's processor time has
// been read). Prints when the first file was written, when the last, how long
// files waited for the one before to be taken over, and what stayed pending.
int Throughput(const std::string &source, int files, const std::string &release) {
  Spooler spooler(1, 10, true);
  if (!spooler.running()) {
    fprintf(stderr, "spoolerbench: TOLVANE.EXE did not start\n");
    return 1;
  }
  std::vector<double> waits;
  printf("running\n");  // the spooler's processor time is read from here on
  fflush(stdout);
  const double start = UnixTime();
  for (int i = 1; i <= files; i++) {
    // Polled every millisecond: the next file follows the takeover closely.
    const DWORD asked = GetTickCount();
    if (!WaitFor([] { return !Exists(Path("A.PRN")); }, 30000, 1)) {
      fprintf(stderr, "spoolerbench: file %d was not taken over from the port within 30 s\n",
              i - 1);
      return 1;
    }
    waits.push_back(GetTickCount() - asked);
    WriteAll(Path("A.PRN"), ReadAll(source + std::to_string(i)));
  }
  const double written = UnixTime();
  if (!WaitFor([&] { return Exists(release); }, 1800000)) {
    fprintf(stderr, "spoolerbench: no release within 30 min\n");
  }
  printf("start %.3f written %.3f wait_median %.0f wait_p95 %.0f wait_max %.0f pending %zu\n",
         start, written, Percentile(waits, 0.5), Percentile(waits, 0.95),
         Percentile(waits, 1.0), Files(kSpool, "L*").size());
  return 0;
}

// The idle spooler with 200 queues, watch on, until the stop file exists: its
// CPU is read from outside (bench/spooler_run.sh), once it has printed "ready".
int Idle(const std::string &stop) {
  Spooler spooler(200, 10, true);
  if (!spooler.running()) {
    fprintf(stderr, "spoolerbench: TOLVANE.EXE did not start\n");
    return 1;
  }
  Sleep(3000);  // the start's work is done
  printf("ready\n");
  fflush(stdout);
  // Seldom polled: this program's own share of the wineserver stays small.
  DWORD waited = 0;
  while (!Exists(stop) && waited < 600000) {
    Sleep(500);
    waited += 500;
  }
  return 0;
}

// Back to back and latency, as a Markdown section.
int EndToEnd() {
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
  printf("%s", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "endtoend" && argc == 3) {
    serverspool = argv[2];
    return EndToEnd();
  }
  if (mode == "throughput" && argc == 5) return Throughput(argv[2], atoi(argv[3]), argv[4]);
  if (mode == "idle" && argc == 3) return Idle(argv[2]);
  fprintf(stderr,
          "usage: spoolerbench endtoend LPRNG_QUEUE_DIR\n"
          "       spoolerbench throughput SOURCE_DIR COUNT RELEASE_FILE\n"
          "       spoolerbench idle STOP_FILE\n");
  return 2;
}
