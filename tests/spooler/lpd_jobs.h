// What the tests of the dispatch cycle and the takeover share: a spy on the
// main window's messages, and the jobs that the real LPD server holds.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"

// Sees the main window's messages before the spooler does.
class MainWindowSpy {
public:
  using Observer = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;
  explicit MainWindowSpy(Observer observer) {
    observer_ = std::move(observer);
    old_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
  }
  ~MainWindowSpy() {
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    observer_ = nullptr;
  }

private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (observer_) observer_(message, wParam, lParam);
    return CallWindowProcA(old_, window, message, wParam, lParam);
  }
  static inline WNDPROC old_ = nullptr;
  static inline Observer observer_;
};

// The jobs that the real server holds in its queue lp: ticket fields by name.
using Ticket = std::map<std::string, std::string>;

// The names of the server's files that match pattern ("dfA*": data files).
inline std::vector<std::string> ServerFileNames(const char *pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((LprngSpool() + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

inline std::vector<std::string> TicketNames() { return ServerFileNames("hfA*"); }

inline Ticket ReadTicket(const std::string &name) {
  Ticket fields;
  std::ifstream in(LprngSpool() + name, std::ios::binary);
  std::stringstream lines;
  lines << in.rdbuf();
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// A data file's field of the ticket's list of data files (0x01 between fields).
inline std::string DataFileField(const Ticket &ticket, const std::string &key) {
  const std::string &files = ticket.at("hfdatafiles");
  size_t at = files.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  return files.substr(at, files.find_first_of("\x01\x02", at) - at);
}

// The contents of every data file the real server holds in its queue lp.
inline std::vector<std::string> ServerDataFiles() {
  std::vector<std::string> files;
  for (const std::string &name : ServerFileNames("dfA*")) {
    std::ifstream in(LprngSpool() + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files.push_back(bytes.str());
  }
  return files;
}

