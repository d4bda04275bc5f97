// The console tools (vornlpr, vornlpq, vornlprm) run as child processes of a
// test, from the test program's directory, with stdout and stderr caught in files.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

inline std::string ProgramDirectory() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string directory(path, length);
  return directory.substr(0, directory.find_last_of("\\/") + 1);
}

inline std::wstring Widen(const std::string &text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return wide;
}

// A file the child writes its output to, read back at any time.
class OutputFile {
public:
  explicit OutputFile(const std::string &name) : path_(ProgramDirectory() + name) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~OutputFile() {
    CloseHandle(handle_);
    DeleteFileA(path_.c_str());
  }
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  HANDLE handle() const { return handle_; }
  // What was written so far, line ends as a reader sees them (CR LF made LF).
  std::string Text() const {
    std::string text;
    char buffer[4096];
    DWORD got;
    HANDLE reader = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0)
      text.append(buffer, got);
    CloseHandle(reader);
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
  }

private:
  std::string path_;
  HANDLE handle_;
};

struct ToolRun {
  DWORD exitcode;
  std::string out;
  std::string err;
};

// One run of "tool arguments", started at once; the object waits for its end.
class ToolProcess {
public:
  ToolProcess(const std::string &tool, const std::wstring &arguments, DWORD flags = 0)
      : out_(OutputName("out")), err_(OutputName("err")) {
    std::wstring commandline = L"\"" + Widen(ProgramDirectory() + tool) + L".exe\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_.handle();
    startup.hStdError = err_.handle();
    if (!CreateProcessW(nullptr, &commandline[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup, &process_))
      ADD_FAILURE() << "cannot start " << tool << ": " << GetLastError();
  }
  ToolProcess(const std::string &tool, const std::string &arguments, DWORD flags = 0)
      : ToolProcess(tool, Widen(arguments), flags) {}
  ~ToolProcess() {
    if (process_.hProcess == nullptr) return;
    Finish();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  ToolProcess(const ToolProcess &) = delete;
  ToolProcess &operator=(const ToolProcess &) = delete;

  DWORD pid() const { return process_.dwProcessId; }
  bool Running() const {
    return process_.hProcess != nullptr && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
  }
  std::string Out() const { return out_.Text(); }
  std::string Err() const { return err_.Text(); }

  // Waits for the end (a hanging tool is ended after two minutes: a safety net,
  // not a measure of its speed) and gives the exit code and the output.
  ToolRun Finish() {
    ToolRun run{~0u, "", ""};
    if (process_.hProcess == nullptr) return run;
    if (WaitForSingleObject(process_.hProcess, 120000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the tool did not end";
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    GetExitCodeProcess(process_.hProcess, &run.exitcode);
    run.out = Out();
    run.err = Err();
    return run;
  }

private:
  static std::string OutputName(const char *kind) {
    static int next = 0;
    return "tool_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(next++) + "_" +
           kind + ".txt";
  }

  OutputFile out_;
  OutputFile err_;
  PROCESS_INFORMATION process_{};
};

inline ToolRun RunTool(const std::string &tool, const std::string &arguments) {
  return ToolProcess(tool, arguments).Finish();
}
