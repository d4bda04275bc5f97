/*
 * Provides the shared command-line and runtime support for the print tools. ParseOptions reads the
 * common -S, -P and -t options and hands any other letter to a tool's handler. It fills a missing
 * server or queue from the default printer and stores the results in `info`. Open starts Winsock
 * and creates a hidden window, plus an optional list box, that receive library notifications,
 * Ctrl-C posts and timer ticks. Run makes one request call while timers flush stdout and watch for
 * stalled progress, and listing lines are caught from the list box and printed with control bytes
 * escaped. Report then turns the outcome into a message and exit code, so the expected order is
 * ParseOptions, Open, Run, Report.
 */
#include "tool_support.h"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quentaro.h"

namespace {

constexpr const char *kWindowClass = "vorntool";
// Private messages based on WM_APP; the interrupt message sits one above the notify message so
// WindowProc can tell them apart.
constexpr UINT kNotifyMessage = WM_APP;
constexpr UINT kInterruptMessage = WM_APP + 1;
constexpr UINT_PTR kTimeoutTimer = 1;
// The stall check runs every 250 ms, so a timeout is noticed at most about a quarter second late.
constexpr UINT kTimeoutCheckMs = 250;
// Listing lines reach stdout at most this late: flushing every line would cost a
// write per line.
constexpr UINT_PTR kFlushTimer = 2;
constexpr UINT kFlushMs = 100;
// The default printer's names, long enough to tell a name that does not fit.
constexpr int kDefaultNameSize = 256;

// Ctrl-C arrives on a thread of its own; the tool's window takes it over.
HWND interruptwindow;
// Shared between the console handler's thread and the tool's thread, hence volatile and the
// interlocked increment; it is never reset.
volatile LONG interrupts;

// ServerMessage uses this to tell text from a leading reply byte.
bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// What a server's text may hold as it is on a terminal.
bool IsHarmless(unsigned char c) { return c == '\t' || c == '\n' || (c >= 0x20 && c != 0x7F); }

// RFC 1179 separates the fields of a command by blanks.
bool IsOneWord(const char *name) {
  // An empty name passes, but ParseOptions refuses an empty queue before it calls this.
  for (; *name != '\0'; ++name)
    if (static_cast<unsigned char>(*name) <= ' ' || *name == 0x7F) return false;
  return true;
}

}  // namespace

// `info{}` zeroes the host and queue names, which lets ParseOptions tell whether -S or -P was
// given; the library writes the server's text into servertext_.
Tool::Tool(const char *name, const char *usage) : info{}, name_(name), usage_(usage) {
  info.structsize = sizeof info;
  info.notifymsg = kNotifyMessage;
  info.lperrstring = servertext_;
  info.lperrstringsize = sizeof servertext_;
}

Tool::~Tool() {
  if (window_ != nullptr) {
    // The handler is unhooked and the global cleared before the window goes, so a late Ctrl-C has
    // no dead window to post to.
    SetConsoleCtrlHandler(ConsoleHandler, FALSE);
    interruptwindow = nullptr;
    DestroyWindow(window_);  // the list box goes with it
  }
  // This runs even if Open failed, and winsock_ makes WSACleanup match only a successful
  // WSAStartup.
  UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
  if (winsock_) WSACleanup();
}

// Returns 0 once help or version is printed, else -1; scanning stops at "--" so later operands are
// not read as options.
int Tool::AnswerHelpOrVersion(int argc, char **argv) const {
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    // -h further on may be an option's argument (vornlpr -J -h).
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "/?") == 0 ||
        (i == 1 && strcmp(argv[i], "-h") == 0)) {
      fputs(usage_, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      char vorn[16], quentaro[16];
      VersionText(LPRVERSION(), vorn);
      VersionText(QTAROVERSION(), quentaro);
      printf("%s (Ardenvale) with VORN.DLL %s and QUENTARO.DLL %s\n", name_, vorn, quentaro);
      return 0;
    }
  }
  return -1;
}

void Tool::VersionText(const BYTE *version, char *text) {
  if (version == nullptr) {
    strcpy(text, "unknown");
    return;
  }
  snprintf(text, 16, "%u.%u.%u.%u", version[0], version[1], version[2], version[3]);
}

// Returns 0 after help or version, kExitUsage on a bad option, and -1 when the tool should go on;
// *first gets the index of the first operand.
int Tool::ParseOptions(int argc, char **argv, const char *toolopts, const OptionHandler &handler,
                       int *first) {
  if (AnswerHelpOrVersion(argc, argv) == 0) return 0;
  // Leading ':' so that a missing argument is told apart from an unknown option.
  const std::string optstring = std::string(":S:P:t:h") + toolopts;
  // getopt's own messages are silenced so that UsageError reports every mistake.
  opterr = 0;
  int option;
  while ((option = getopt(argc, argv, optstring.c_str())) != -1) {
    switch (option) {
      case 'S':
        if (!SetText(info.hostname, sizeof info.hostname, optarg, "server name")) return kExitUsage;
        break;
      case 'P':
        if (!SetText(info.queuename, sizeof info.queuename, optarg, "queue name")) return kExitUsage;
        break;
      case 't': {
        WORD seconds;
        if (!SetNumber(&seconds, optarg, "timeout")) return kExitUsage;
        timeout_ = seconds;
        break;
      }
      case 'h':
        fputs(usage_, stdout);
        return 0;
      case ':':
        return UsageError("option -%c needs an argument", optopt);
      case '?':
        return UsageError("unknown option -%c", optopt);
      default:
        if (!handler(option, optarg)) return kExitUsage;
    }
  }
  *first = optind;

  // The default printer fills only what is missing: with -S given and no -P, its host is ignored
  // and only its queue is used.
  if (info.hostname[0] == '\0' || info.queuename[0] == '\0') {
    char queue[kDefaultNameSize] = "";
    char host[kDefaultNameSize] = "";
    QTAROGETDEFAULTPRINTER(queue, sizeof queue, host, sizeof host);
    if (info.hostname[0] == '\0' &&
        !SetText(info.hostname, sizeof info.hostname, host, "server name of the default printer"))
      return kExitUsage;
    if (info.queuename[0] == '\0' &&
        !SetText(info.queuename, sizeof info.queuename, queue, "queue name of the default printer"))
      return kExitUsage;
  }
  if (info.hostname[0] == '\0') return UsageError("no print server (-S) and no default printer");
  if (info.queuename[0] == '\0') return UsageError("no queue (-P) and no default printer");
  // This check follows the defaults, so a default queue holding blanks is refused too.
  if (!IsOneWord(info.queuename))
    return UsageError("queue name must not hold blanks or control characters: %s", info.queuename);
  return -1;
}

int Tool::UsageError(const char *format, ...) {
  fprintf(stderr, "%s: ", name_);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  fputs(usage_, stderr);
  return kExitUsage;
}

bool Tool::SetText(char *field, size_t size, const char *text, const char *what) {
  // size counts the terminator: a 32-byte field takes at most 31 characters, and the field is left
  // untouched on failure.
  if (strlen(text) >= size) {
    fprintf(stderr, "%s: %s too long (at most %u characters): %s\n", name_, what,
            static_cast<unsigned>(size - 1), text);
    return false;
  }
  strcpy(field, text);
  return true;
}

bool Tool::SetNumber(WORD *field, const char *text, const char *what) {
  char *end;
  errno = 0;
  const unsigned long value = strtoul(text, &end, 10);
  // The leading-digit test refuses what strtoul would accept, such as blanks, "+5" or "-1", which
  // would wrap; "30" gives 30, while "70000" and "" are refused.
  if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || value > 0xFFFF) {
    fprintf(stderr, "%s: %s must be a number from 0 to 65535: %s\n", name_, what, text);
    return false;
  }
  *field = static_cast<WORD>(value);
  return true;
}

bool Tool::Open(bool withlistbox) {
  WSADATA wsadata;
  const int error = WSAStartup(MAKEWORD(2, 2), &wsadata);
  if (error != 0) {
    fprintf(stderr, "%s: Windows Sockets could not be started (error %d)\n", name_, error);
    return false;
  }
  // Set at once so the destructor cleans up Winsock even when window creation fails.
  winsock_ = true;

  WNDCLASSA windowclass = {};
  windowclass.lpfnWndProc = WindowProc;
  windowclass.hInstance = GetModuleHandleA(nullptr);
  windowclass.lpszClassName = kWindowClass;
  RegisterClassA(&windowclass);
  // `this` travels as the create parameter and WindowProc stores it at WM_NCCREATE; the zero-sized
  // window is never shown.
  window_ = CreateWindowExA(0, kWindowClass, name_, WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                            nullptr, windowclass.hInstance, this);
  if (window_ != nullptr && withlistbox)
    listbox_ = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 0, 0, window_, nullptr,
                               windowclass.hInstance, nullptr);
  if (window_ == nullptr || (withlistbox && listbox_ == nullptr)) {
    fprintf(stderr, "%s: the hidden window could not be created (error %lu)\n", name_,
            GetLastError());
    return false;
  }
  info.hwndrequest = window_;
  info.hwndresult = listbox_;
  if (listbox_ != nullptr) {
    // The Tool pointer is stored before subclassing so ListingProc finds it from its first
    // message, and the old procedure is kept for forwarding.
    SetWindowLongPtrA(listbox_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    listboxproc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(listbox_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListingProc)));
  }
  // The global is set before the handler is installed, so no post can go to a stale handle.
  interruptwindow = window_;
  SetConsoleCtrlHandler(ConsoleHandler, TRUE);
  return true;
}

// Only the tool's own thread can cancel its request: the handler posts to the
// tool's window, whose procedure runs in the request's message pump. A second
// Ctrl-C ends the tool at once.
BOOL WINAPI Tool::ConsoleHandler(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Only the first press is posted; any later press ends the process with kExitInterrupted.
  if (InterlockedIncrement(&interrupts) > 1) ExitProcess(kExitInterrupted);
  PostMessageA(interruptwindow, kInterruptMessage, 0, 0);
  return TRUE;
}

bool Tool::Interrupted() const { return interrupts > 0; }

DWORD Tool::Run(DWORD(WINAPI *request)(LPRINFO *)) {
  timedout_ = false;
  // Resetting the clock keeps time from an earlier request from counting against this one.
  lastprogress_ = GetTickCount64();
  if (timeout_ > 0) SetTimer(window_, kTimeoutTimer, kTimeoutCheckMs, nullptr);
  SetTimer(window_, kFlushTimer, kFlushMs, nullptr);
  const DWORD result = request(&info);
  KillTimer(window_, kFlushTimer);
  if (timeout_ > 0) KillTimer(window_, kTimeoutTimer);
  // This pushes out listing lines written since the last flush tick.
  fflush(stdout);
  return result;
}

void Tool::OnTimer() {
  // With timeout_ 30, the request is cancelled once 30000 ms pass since the last notification or
  // listing line; timedout_ makes this happen once and tells Report why.
  if (timedout_ || GetTickCount64() - lastprogress_ < timeout_ * 1000ull) return;
  timedout_ = true;
  LPRCANCEL(window_);
}

// The listing goes to stdout line by line as it arrives, and the list box stays
// empty: however long the listing, the tool's memory does not grow with it.
LRESULT CALLBACK Tool::ListingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto *tool = reinterpret_cast<Tool *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // Only added lines are taken; every other message goes to the list box's own procedure.
  if (msg != LB_ADDSTRING) return CallWindowProcA(tool->listboxproc_, hwnd, msg, wparam, lparam);
  std::string line = reinterpret_cast<const char *>(lparam);
  // A trailing CR is dropped so a CRLF line ends in one newline, and returning 0 without
  // forwarding leaves the box empty.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  line += '\n';
  ShowServerText(stdout, line.c_str());
  tool->lastprogress_ = GetTickCount64();
  return 0;
}

LRESULT CALLBACK Tool::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Messages before WM_NCCREATE find no Tool pointer and go to DefWindowProcA below.
  if (msg == WM_NCCREATE) {
    const auto *create = reinterpret_cast<const CREATESTRUCTA *>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
  auto *tool = reinterpret_cast<Tool *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (tool == nullptr) return DefWindowProcA(hwnd, msg, wparam, lparam);
  switch (msg) {
    case kNotifyMessage:
      // Every notification counts as progress, but only progress notifications update the display.
      tool->lastprogress_ = GetTickCount64();
      if (wparam == LPRNOTIFY_PROGRESS) tool->OnProgress(static_cast<int>(lparam));
      return 0;
    case kInterruptMessage:
      LPRCANCEL(hwnd);  // 22 when no request runs: the tool then stops by itself
      return 0;
    case WM_TIMER:
      if (wparam == kTimeoutTimer) tool->OnTimer();
      if (wparam == kFlushTimer) fflush(stdout);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
}

void Tool::ShowProgress(const char *label) {
  // A null label turns the display off, and -1 makes even a first 0% get printed.
  progresslabel_ = label;
  progress_ = -1;
}

void Tool::OnProgress(int percent) {
  // Repeated percentages are skipped, and "\r" rewrites the same line.
  if (progresslabel_ == nullptr || percent == progress_) return;
  progress_ = percent;
  fprintf(stderr, "\r%s: %3d%%", progresslabel_, percent);
  fflush(stderr);
}

void Tool::EndProgress() {
  // A newline is written only if a percentage was shown, so the next message starts on a fresh
  // line.
  if (progresslabel_ != nullptr && progress_ >= 0) fputc('\n', stderr);
  ShowProgress(nullptr);
}

void Tool::PrintServerText(FILE *out) const {
  const char *text = ServerMessage();
  if (text[0] == '\0') return;
  ShowServerText(out, text);
  if (text[strlen(text) - 1] != '\n') fputc('\n', out);
}

// Escape sequences, bells, carriage returns and the like from a server would
// act on the user's terminal.
void Tool::ShowServerText(FILE *out, const char *text) {
  // Harmless runs go out in one fwrite, and each other byte is shown in caret form: ESC gives
  // "^[", BEL "^G", DEL "^?"; a CR just before LF is dropped.
  while (*text != '\0') {
    const char *end = text;
    while (*end != '\0' && IsHarmless(static_cast<unsigned char>(*end))) ++end;
    fwrite(text, 1, end - text, out);
    if (*end == '\0') return;
    const unsigned char byte = static_cast<unsigned char>(*end);
    if (byte != '\r' || end[1] != '\n') {
      fputc('^', out);
      fputc(byte == 0x7F ? '?' : byte + 0x40, out);
    }
    text = end + 1;
  }
}

// The server's message without the refusing reply byte that precedes it when the
// daemon turned a command down.
const char *Tool::ServerMessage() const {
  // A first byte outside printable ASCII is taken as the reply byte and skipped; an empty buffer
  // is returned as it is.
  if (servertext_[0] == '\0' || IsPrintable(static_cast<unsigned char>(servertext_[0])))
    return servertext_;
  return servertext_ + 1;
}

void Tool::Say(const char *subject, const char *format, ...) {
  fprintf(stderr, "%s: ", name_);
  if (subject != nullptr) fprintf(stderr, "%s: ", subject);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
}

int Tool::Report(DWORD result, const char *subject) {
  // An interrupt outranks the result, so a request cancelled by Ctrl-C reports "interrupted"
  // whatever it returned.
  if (Interrupted()) {
    Say(subject, "interrupted");
    return kExitInterrupted;
  }
  if (result == 0) return 0;
  if (timedout_)
    Say(subject, "no progress for %lu seconds: gave up", static_cast<unsigned long>(timeout_));
  else
    Fail(result, subject);
  // A timeout and a failure both exit with LPRERRNUM(result).
  return LPRERRNUM(result);
}

void Tool::Fail(DWORD result, const char *subject) {
  char text[300];
  // When the library has no text for the code, the bare number is shown instead.
  if (LPRGETERRORMSG(result, text, sizeof text) == nullptr)
    snprintf(text, sizeof text, "error %u", static_cast<unsigned>(LPRERRNUM(result)));
  Say(subject, "%s", text);
  // Any server text follows the library's message on stderr.
  if (ServerMessage()[0] != '\0') {
    fprintf(stderr, "%s: message from the server:\n", name_);
    PrintServerText(stderr);
  }
}
