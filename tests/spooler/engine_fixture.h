// What the tests of the pending lists, the takeover and the dispatch cycle
// share: the spooler's state reset for every test, queues made in one call,
// files written and read, and waiting while the main window's messages run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "resource.h"
#include "spooler_fixture.h"

// The spool directory of the real LPD server's queue lp as Wine sees it; empty
// when the run has no real server.
inline std::string LprngSpool() {
  const char *spool = std::getenv("ARDENVALE_LPD_SPOOL");
  return spool == nullptr ? "" : std::string("Z:") + spool + "/lp/";
}

class EngineTest : public SpoolerTest {
protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    lstrcpyA(modulename, "TOLVANE.EXE");
    pendinglistloaded = 0;
    blockLPR = 0;
    inkilltaskprompt = 0;
    windowdestroyed = 0;
    ws_maxtries = 5;
    ws_taskwaitsec = 30;
    ws_timerdelay = 10;
  }
  void TearDown() override {
    KillTimer(hwnd, 1);
    blockLPR = 1;  // no send attempt posted by this test runs in the next one
    Pump();
    SpoolerTest::TearDown();
  }

  // Adds a queue; returns its index.
  static SHORT AddQueue(const char *spoolfile, const char *host, const char *qname = "lp",
                        char type = 'l', SHORT banner = 0) {
    qlist q{};
    lstrcpynA(q.spoolfile, spoolfile, sizeof q.spoolfile);
    lstrcpynA(q.host, host, sizeof q.host);
    lstrcpynA(q.qname, qname, sizeof q.qname);
    q.type = type;
    q.bannerpage = banner;
    EXPECT_EQ(CreateQueue(q), 1);
    for (SHORT i = 0; i < queuenum; i++) {
      if (lstrcmpA(queues[i].spoolfile, spoolfile) == 0) return i;
    }
    return -1;
  }

  static void WriteFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }
  static std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  static bool Exists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // The lines of the pending list file (line ends removed).
  static std::vector<std::string> ListFileLines() {
    std::istringstream in(ReadFile(SpoolPath("TOLVANE.SPL")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // The takeover names of a queue's list, first first.
  static std::vector<std::string> Pending(SHORT q) {
    std::vector<std::string> names;
    for (spoolfileq *n = queues[q].hspoolqroot; n != nullptr; n = n->next) {
      names.push_back(n->spoolfile);
    }
    return names;
  }
  static bool Greyed(UINT command) {
    return (GetMenuState(mainhmenu, command, MF_BYCOMMAND) & MF_GRAYED) != 0;
  }
  // Runs the thread's messages until done() or ms milliseconds have passed.
  static bool PumpUntil(const std::function<bool()> &done, DWORD ms = 20000) {
    DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > ms) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      Pump();
    }
    return true;
  }
  static std::vector<std::string> Texts(const DialogAnswerer &answerer) {
    std::vector<std::string> texts;
    for (const SeenDialog &d : answerer.seen()) texts.push_back(d.text);
    return texts;
  }
};
