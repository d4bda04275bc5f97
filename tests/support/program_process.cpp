#include "program_process.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Search {
  DWORD pid;
  const char *classname;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM lParam) {
  Search *search = reinterpret_cast<Search *>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char classname[64] = "";
  GetClassNameA(window, classname, sizeof classname);
  if (pid != search->pid || !IsWindowVisible(window) ||
      lstrcmpiA(classname, search->classname) != 0) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string &command, const char *directory) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory,
                            &si, &pi_) != FALSE;
}

ProgramProcess::~ProgramProcess() {
  if (!started_) return;
  if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
  WaitForSingleObject(pi_.hProcess, 5000);
  CloseHandle(pi_.hThread);
  CloseHandle(pi_.hProcess);
}

HWND ProgramProcess::Find(const char *classname, DWORD ms) const {
  DWORD start = GetTickCount();
  do {
    Search search{pi_.dwProcessId, classname, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    Sleep(50);
  } while (GetTickCount() - start < ms);
  return nullptr;
}

std::string ProgramProcess::BoxText(HWND *box) const {
  *box = Find("#32770");
  if (*box == nullptr) return "";
  Sleep(200);  // fully built
  char text[1000] = "";
  GetDlgItemTextA(*box, 0xFFFF, text, sizeof text);
  return text;
}

void ProgramProcess::Press(HWND box, int id) {
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
  for (int i = 0; i < 100 && IsWindow(box); i++) Sleep(50);
}

void ProgramProcess::Answer(const std::string &text, int id) const {
  HWND box;
  EXPECT_EQ(BoxText(&box), text);
  if (box != nullptr) Press(box, id);
}

int ProgramProcess::ExitCode(DWORD ms) const {
  if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(pi_.hProcess, &code);
  return static_cast<int>(code);
}

void ProgramProcess::Kill() const {
  TerminateProcess(pi_.hProcess, 99);
  WaitForSingleObject(pi_.hProcess, 5000);
}
