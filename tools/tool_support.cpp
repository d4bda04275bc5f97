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
constexpr UINT kNotifyMessage = WM_APP;

bool IsPrintable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// The value of the default printer for an empty field (cut to the field).
void FillWhenEmpty(char *field, size_t size, const char *value) {
  if (field[0] == '\0') lstrcpynA(field, value, static_cast<int>(size));
}

}  // namespace

Tool::Tool(const char *name, const char *usage) : info{}, name_(name), usage_(usage) {
  info.structsize = sizeof info;
  info.notifymsg = kNotifyMessage;
  info.lperrstring = servertext_;
  info.lperrstringsize = sizeof servertext_;
}

Tool::~Tool() {
  if (window_ != nullptr) DestroyWindow(window_);  // the list box goes with it
  UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
  if (winsock_) WSACleanup();
}

int Tool::ParseOptions(int argc, char **argv, const char *toolopts, const OptionHandler &handler,
                       int *first) {
  // Leading ':' so that a missing argument is told apart from an unknown option.
  const std::string optstring = std::string(":S:P:h") + toolopts;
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

  if (info.hostname[0] == '\0' || info.queuename[0] == '\0') {
    char queue[sizeof info.queuename];
    char host[sizeof info.hostname];
    QTAROGETDEFAULTPRINTER(queue, sizeof queue, host, sizeof host);
    FillWhenEmpty(info.hostname, sizeof info.hostname, host);
    FillWhenEmpty(info.queuename, sizeof info.queuename, queue);
  }
  if (info.hostname[0] == '\0') return UsageError("no print server (-S) and no default printer");
  if (info.queuename[0] == '\0') return UsageError("no queue (-P) and no default printer");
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
  winsock_ = true;

  WNDCLASSA windowclass = {};
  windowclass.lpfnWndProc = WindowProc;
  windowclass.hInstance = GetModuleHandleA(nullptr);
  windowclass.lpszClassName = kWindowClass;
  RegisterClassA(&windowclass);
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
  return true;
}

LRESULT CALLBACK Tool::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    const auto *create = reinterpret_cast<const CREATESTRUCTA *>(lparam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (msg == kNotifyMessage && wparam == LPRNOTIFY_PROGRESS) {
    reinterpret_cast<Tool *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))
        ->OnProgress(static_cast<int>(lparam));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wparam, lparam);
}

void Tool::ShowProgress(const char *label) {
  progresslabel_ = label;
  progress_ = -1;
}

void Tool::OnProgress(int percent) {
  if (progresslabel_ == nullptr || percent == progress_) return;
  progress_ = percent;
  fprintf(stderr, "\r%s: %3d%%", progresslabel_, percent);
  fflush(stderr);
}

void Tool::EndProgress() {
  if (progresslabel_ != nullptr && progress_ >= 0) fputc('\n', stderr);
  ShowProgress(nullptr);
}

void Tool::PrintListing(FILE *out) const {
  const LRESULT count = SendMessageA(listbox_, LB_GETCOUNT, 0, 0);
  std::string line;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(listbox_, LB_GETTEXTLEN, i, 0);
    if (length < 0) continue;
    line.assign(length + 1, '\0');
    SendMessageA(listbox_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&line[0]));
    line.resize(length);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    fprintf(out, "%s\n", line.c_str());
  }
}

void Tool::PrintServerText(FILE *out) const {
  const char *text = ServerMessage();
  if (text[0] == '\0') return;
  fputs(text, out);
  if (text[strlen(text) - 1] != '\n') fputc('\n', out);
}

// The server's message without the refusing reply byte that precedes it when the
// daemon turned a command down.
const char *Tool::ServerMessage() const {
  if (servertext_[0] == '\0' || IsPrintable(static_cast<unsigned char>(servertext_[0])))
    return servertext_;
  return servertext_ + 1;
}

int Tool::Fail(DWORD result, const char *subject) {
  char text[300];
  if (LPRGETERRORMSG(result, text, sizeof text) == nullptr)
    snprintf(text, sizeof text, "error %u", static_cast<unsigned>(LPRERRNUM(result)));
  if (subject != nullptr)
    fprintf(stderr, "%s: %s: %s\n", name_, subject, text);
  else
    fprintf(stderr, "%s: %s\n", name_, text);
  if (ServerMessage()[0] != '\0') {
    fprintf(stderr, "%s: message from the server:\n", name_);
    PrintServerText(stderr);
  }
  return LPRERRNUM(result);
}
