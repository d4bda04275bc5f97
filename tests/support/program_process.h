// A Windows program run by a test in a process of its own: its windows are
// found by its process id, and its message boxes answered from outside, the
// way a user would.
#pragma once

#include <windows.h>

#include <string>

class ProgramProcess {
public:
  // command: the command line; directory: its working directory (nullptr: the test's).
  explicit ProgramProcess(const std::string &command, const char *directory = nullptr);
  ~ProgramProcess();  // a program still running is ended
  ProgramProcess(const ProgramProcess &) = delete;
  ProgramProcess &operator=(const ProgramProcess &) = delete;

  bool started() const { return started_; }
  // The first visible top-level window of the process with this class.
  HWND Find(const char *classname, DWORD ms = 20000) const;
  // The text of the next message box; empty when none came.
  std::string BoxText(HWND *box) const;
  static void Press(HWND box, int id);
  // Answers the next box, which must show text.
  void Answer(const std::string &text, int id) const;
  // The exit code once the program has ended; -1 when it is still running.
  int ExitCode(DWORD ms = 20000) const;
  void Kill() const;

private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};
