// The job numbers of the lines selected in a list box, as the job removal
// dialog collects them.
#include <cstring>
#include <new>

#include "ui.h"

SHORT GetFirstIntegers(HWND hwndlb, char *string, SHORT slen) {
  const size_t room = slen > 0 ? static_cast<size_t>(slen) : 0;
  if (room > 0) string[0] = '\0';
  LRESULT selected = SendMessageA(hwndlb, LB_GETSELCOUNT, 0, 0);
  if (selected <= 0) return 0;
  int *lines = new (std::nothrow) int[selected];
  if (lines == nullptr) {
    SpoolerMessage(hwnd, MB_OK, "Cannot allocate temporary storage.");
    return 0;
  }
  selected = SendMessageA(hwndlb, LB_GETSELITEMS, selected, reinterpret_cast<LPARAM>(lines));
  SHORT found = 0;
  for (LRESULT k = 0; k < selected; ++k) {
    LRESULT length = SendMessageA(hwndlb, LB_GETTEXTLEN, lines[k], 0);
    if (length < 0) continue;
    char *text = new (std::nothrow) char[length + 1];
    if (text == nullptr) {
      delete[] lines;
      SpoolerMessage(hwnd, MB_OK, "Cannot allocate temporary storage.");
      return 0;
    }
    text[0] = '\0';
    SendMessageA(hwndlb, LB_GETTEXT, lines[k], reinterpret_cast<LPARAM>(text));
    if (const char *number = SearchFirstInt(text)) {
      ++found;
      size_t used = room > 0 ? strlen(string) : 0;
      if (found > 1 && used + 1 < room) {
        strcat(string, " ");
        ++used;
      }
      if (used + strlen(number) < room) strcat(string, number);
    }
    delete[] text;
  }
  delete[] lines;
  return found;
}
