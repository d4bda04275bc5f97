// The texts of the error numbers (string table of vorn.rc, same numbers) and
// the box that shows one together with the print server's own message.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn_internal.h"

namespace {

constexpr int kTextSize = 200;     // a loaded text, and the text formatted
constexpr int kBoxErrorSize = 500; // the error text in the box
constexpr int kBoxSlack = 100;     // the box text's room beyond its two texts
constexpr const char *kDefaultTitle = "LPR/LPQ/LPRM Error";

bool Printable(char c) { return c >= 0x20 && c <= 0x7E; }

// The server's message in the caller's buffer, or "" when there is none. A
// refusal puts the server's reply byte in front of its text: that byte is not
// shown. The text is read no further than the buffer's size.
const char *ServerMessage(const LPRINFO *lprinfo, size_t *length) {
  *length = 0;
  if (lprinfo == nullptr) return "";
  LPRINFO record;
  CopyRequest(&record, lprinfo);
  if (record.lperrstring == nullptr || record.lperrstringsize < 1) return "";
  const char *text = record.lperrstring;
  size_t textlength = strnlen(text, record.lperrstringsize);
  if (textlength > 0 && !Printable(text[0])) {
    ++text;
    --textlength;
  }
  *length = textlength;
  return text;
}

}  // namespace

extern "C" LPSTR WINAPI LPRGETERRORMSG(DWORD lerrnum, LPSTR errmsg, SHORT msglen) {
  if (errmsg == nullptr || msglen < 1) return nullptr;
  errmsg[0] = 0;
  const WORD number = LPRERRNUM(lerrnum);
  if (number > LPRERR_MAX) return nullptr;
  char text[kTextSize];
  if (LoadStringA(DLLInstance, number, text, sizeof text) == 0) return nullptr;
  char formatted[kTextSize];
  std::snprintf(formatted, sizeof formatted, text, static_cast<unsigned>(LPRERRPARAM(lerrnum)));
  lstrcpynA(errmsg, formatted, msglen);
  return errmsg;
}

extern "C" void WINAPI LPRERRORMESSAGEBOX(HWND hwnd, const LPRINFO *lprinfo, DWORD lerrnum,
                                          LPCSTR windowtitle) {
  const char *title = windowtitle != nullptr ? windowtitle : kDefaultTitle;
  char errortext[kBoxErrorSize];
  LPRGETERRORMSG(lerrnum, errortext, sizeof errortext);
  size_t serverlength;
  const char *server = ServerMessage(lprinfo, &serverlength);

  const size_t size = std::strlen(errortext) + serverlength + kBoxSlack;
  char *boxtext = static_cast<char *>(std::malloc(size));
  if (boxtext == nullptr) {
    // No room for the whole text: the error text alone still tells what failed.
    MessageBoxA(hwnd, errortext, title, MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (serverlength > 0) {
    std::snprintf(boxtext, size, "%s\n\nOriginal message from server:\n%.*s", errortext,
                  static_cast<int>(serverlength), server);
  } else {
    std::snprintf(boxtext, size, "Error: %s", errortext);
  }
  MessageBoxA(hwnd, boxtext, title, MB_OK | MB_ICONINFORMATION);
  std::free(boxtext);
}
