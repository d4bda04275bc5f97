// The user data file: one "login:real name:..." entry a line.
#include <cstdio>
#include <cstring>

#include "quentaro_internal.h"

namespace {

constexpr const char *kDefaultUserData = "C:\\ETC\\USERDATA";
constexpr int kLineSize = 200;  // a longer line is read on as a line of its own

char FoldLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameChar(char a, char b, int casesens) {
  return casesens ? a == b : FoldLetter(a) == FoldLetter(b);
}

bool SameText(const char *a, const char *b, int casesens) {
  for (; *a && *b; ++a, ++b)
    if (!SameChar(*a, *b, casesens)) return false;
  return *a == *b;
}

// USERDATA names the file even when it is empty; without it, the default path.
FILE *OpenUserFile() {
  char path[MAX_PATH] = "";
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableA("USERDATA", path, sizeof path);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return fopen(kDefaultUserData, "rt");
  if (n >= sizeof path) return nullptr;
  return fopen(path, "rt");
}

// Copies the field that starts at p (up to a colon, the line feed or the end)
// into out, and returns where the next field starts.
const char *TakeField(const char *p, char *out) {
  size_t len = strcspn(p, ":\n");
  if (out) {
    memcpy(out, p, len);
    out[len] = '\0';
  }
  p += len;
  return *p == ':' ? p + 1 : p;
}

}  // namespace

// One pass from left to right: a mismatch starts the needle afresh at the next
// character of the haystack, without trying the mismatching character itself.
const char *_ffstrstr(const char *needle, const char *haystack, int casesens) {
  size_t len = strlen(needle);
  if (len == 0) return nullptr;
  size_t matched = 0;
  for (const char *h = haystack; *h; ++h) {
    if (!SameChar(*h, needle[matched], casesens)) {
      matched = 0;
      continue;
    }
    if (++matched == len) return h + 1 - len;
  }
  return nullptr;
}

WORD SearchUserFile(int sfield, int rfield, char *crfield, const char *compwith, int casesens,
                    int substring) {
  FILE *file = OpenUserFile();
  if (!file) return QTARO_NOTFOUND;

  int matches = 0;
  char line[kLineSize];
  char searchvalue[kLineSize];
  while (fgets(line, sizeof line, file)) {
    searchvalue[0] = '\0';
    if (matches == 0) crfield[0] = '\0';
    const char *p = line;
    for (int field = 1; *p && *p != '\n'; ++field) {
      char *target = nullptr;
      if (field == sfield)
        target = searchvalue;
      else if (field == rfield && matches == 0)
        target = crfield;
      p = TakeField(p, target);
    }
    bool match = substring ? _ffstrstr(compwith, searchvalue, casesens) != nullptr
                           : SameText(searchvalue, compwith, casesens);
    if (!match) continue;
    if (matches == 1) {
      fclose(file);
      return QTARO_MULTIPLE;
    }
    matches = 1;
  }
  fclose(file);
  return matches == 1 ? QTARO_OK : QTARO_NOTFOUND;
}
