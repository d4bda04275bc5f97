// What the console tools vornlpr, vornlpq and vornlprm share: option parsing,
// the default printer, Windows Sockets, a hidden window as the requesting window
// (with a hidden list box for listings), progress display and the reporting of
// failures.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <functional>

#include "vorn.h"

// Exit codes: 0 success; 1 to 25 the VORN error number of a failed request; and
constexpr int kExitUsage = 64;   // wrong option or argument, or no printer known
constexpr int kExitSystem = 71;  // Windows Sockets or the hidden window could not be set up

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
  // -P queue and -h built in; the remaining arguments start at *first. -1 when
  // the tool goes on, else the exit code to return (0 after -h).
  int ParseOptions(int argc, char **argv, const char *toolopts, const OptionHandler &handler,
                   int *first);
  // Prints "name: message" and the usage text to stderr; kExitUsage.
  int UsageError(const char *format, ...) __attribute__((format(gnu_printf, 2, 3)));

  // Copies text into a fixed field; a text that does not fit is refused with a
  // message naming it.
  bool SetText(char *field, size_t size, const char *text, const char *what);
  // A number 0 to 65535, refused with a message otherwise.
  bool SetNumber(WORD *field, const char *text, const char *what);

  // Starts Windows Sockets and creates the hidden window (and the hidden list
  // box as hwndresult). false: a message was printed.
  bool Open(bool withlistbox);

  // While label is not null, progress notifications show "label: NN%" on stderr.
  void ShowProgress(const char *label);
  // Ends the progress line, if one was shown.
  void EndProgress();

  // The list box's lines to out, one per line (a trailing carriage return dropped).
  void PrintListing(FILE *out) const;
  // The server's text of the last request, if any, to out.
  void PrintServerText(FILE *out) const;

  // Reports a failed request on stderr (subject, when not null, in front): the
  // error text and the server's own message. Returns the exit code, the error number.
  int Fail(DWORD result, const char *subject);

private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  void OnProgress(int percent);
  const char *ServerMessage() const;

  const char *name_;
  const char *usage_;
  char servertext_[1024] = {};
  bool winsock_ = false;
  HWND window_ = nullptr;
  HWND listbox_ = nullptr;
  const char *progresslabel_ = nullptr;
  int progress_ = -1;
};
