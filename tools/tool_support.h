// What the console tools vornlpr, vornlpq and vornlprm share: option parsing,
// the default printer, Windows Sockets, a hidden window as the requesting window
// (with a hidden list box for listings), progress display, Ctrl-C and the
// timeout, server texts shown harmlessly, and the reporting of failures.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <functional>

#include "vorn.h"

// Exit codes: 0 success; 1 to 25 the VORN error number of a failed request; and
constexpr int kExitUsage = 64;   // wrong option or argument, or no printer known
constexpr int kExitSystem = 71;  // Windows Sockets or the hidden window could not be set up
constexpr int kExitInterrupted = 130;  // Ctrl-C, as shells report a SIGINT

class Tool {
public:
  // name: the program's name in messages; usage: its usage text.
  Tool(const char *name, const char *usage);
  ~Tool();
  Tool(const Tool &) = delete;
  Tool &operator=(const Tool &) = delete;

  // The request record: structsize and the server-text buffer set; hwndrequest
  // (and hwndresult) once Open succeeded.
  LPRINFO info;

  // Handles an option of the tool itself: true when it was valid (messages
  // printed otherwise).
  using OptionHandler = std::function<bool(int option, const char *argument)>;

  // Parses the options (getopt style, toolopts as in getopt) with -S server,
  // -P queue, -t seconds and -h built in; the remaining arguments start at
  // *first. -1 when the tool goes on, else the exit code to return (0 after -h).
  int ParseOptions(int argc, char **argv, const char *toolopts, const OptionHandler &handler,
                   int *first);
  // --help, /? (the usage text to stdout) and --version anywhere before a "--",
  // -h as the first argument: 0 when one was answered, else -1.
  int AnswerHelpOrVersion(int argc, char **argv) const;
  // Prints "name: message" and the usage text to stderr; kExitUsage.
  int UsageError(const char *format, ...) __attribute__((format(gnu_printf, 2, 3)));

  // Copies text into a fixed field; a text that does not fit is refused with a
  // message naming it.
  bool SetText(char *field, size_t size, const char *text, const char *what);
  // A number 0 to 65535, refused with a message otherwise.
  bool SetNumber(WORD *field, const char *text, const char *what);

  // Starts Windows Sockets, creates the hidden window (and the hidden list box
  // as hwndresult, whose lines go to stdout as they arrive) and takes Ctrl-C
  // over. false: a message was printed.
  bool Open(bool withlistbox);

  // Runs a request (LPRSENDFILE, LPRQUERY, LPRREMOVEJOB) on info, cancelled by
  // Ctrl-C or after -t seconds without progress.
  DWORD Run(DWORD(WINAPI *request)(LPRINFO *));
  // Whether Ctrl-C was pressed: the tool stops and exits with kExitInterrupted.
  bool Interrupted() const;
  // The exit code of a request's result, with the failure reported on stderr
  // (subject, when not null, in front): 0, kExitInterrupted, or the error number.
  int Report(DWORD result, const char *subject);

  // While label is not null, progress notifications show "label: NN%" on stderr.
  void ShowProgress(const char *label);
  // Ends the progress line, if one was shown.
  void EndProgress();

  // The server's text of the last request, if any, to out.
  void PrintServerText(FILE *out) const;

  // Writes a text of the server's so that it cannot act on the terminal: tab
  // and line feed as they are, a carriage return before a line feed dropped,
  // other control characters as ^X (DEL as ^?).
  static void ShowServerText(FILE *out, const char *text);

  // The 4 version bytes as text a.b.c.d into text (room 16).
  static void VersionText(const BYTE *version, char *text);

private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ListingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  static BOOL WINAPI ConsoleHandler(DWORD event);
  void OnProgress(int percent);
  void OnTimer();
  void Fail(DWORD result, const char *subject);
  const char *ServerMessage() const;
  void Say(const char *subject, const char *format, ...) __attribute__((format(gnu_printf, 3, 4)));

  const char *name_;
  const char *usage_;
  char servertext_[1024] = {};
  bool winsock_ = false;
  HWND window_ = nullptr;
  HWND listbox_ = nullptr;
  WNDPROC listboxproc_ = nullptr;
  const char *progresslabel_ = nullptr;
  int progress_ = -1;
  DWORD timeout_ = 0;              // -t seconds; 0: none
  ULONGLONG lastprogress_ = 0;     // tick of the request's last sign of life
  bool timedout_ = false;
};
