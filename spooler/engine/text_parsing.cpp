// Small text routines of the spooler: words out of a line, the first number of a
// text, and path splitting.
#include <cstring>

#include "engine.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void strcut(char *dest, size_t size, const char *source, size_t count) {
  if (dest == nullptr || size == 0) return;
  if (count > size - 1) count = size - 1;
  memcpy(dest, source, count);
  dest[count] = '\0';
}

const char *sgetstring(char *buffer, WORD bufsize, SHORT *slen, const char *stream) {
  enum { kBefore, kPlain, kQuoted, kAfterQuote } state = kBefore;
  const WORD room = bufsize > 0 ? bufsize - 1 : 0;
  WORD stored = 0;
  auto store = [&](char c) {
    if (stored < room) buffer[stored++] = c;
  };
  const char *p = stream;
  for (;;) {
    char c = *p;
    if (c == '\0') break;  // the text ended: the result is the terminator's position
    if (state == kAfterQuote) {
      // A doubled quote stores one quote; anything else begins the next word.
      if (c != '"') break;
      store(c);
      ++p;
      continue;
    }
    ++p;
    if (c == '\n') break;
    if (state == kBefore) {
      if (c == '"') {
        state = kQuoted;
      } else if (!IsWhiteSpace(c)) {
        store(c);
        state = kPlain;
      }
    } else if (state == kPlain) {
      if (IsWhiteSpace(c)) break;
      store(c);
    } else if (c == '"') {
      state = kAfterQuote;
    } else {
      store(c);
    }
  }
  if (bufsize > 0) buffer[stored] = '\0';
  if (slen != nullptr) *slen = (room > 0 && stored == room) ? -static_cast<SHORT>(room) : stored;
  return p;
}

char *SearchFirstInt(char *string) {
  char *p = string;
  for (;;) {
    while (IsWhiteSpace(*p)) ++p;
    char *start = p;
    while (IsDigit(*p)) ++p;
    if (p > start && (*p == '\0' || IsWhiteSpace(*p))) {
      *p = '\0';
      return start;
    }
    while (*p != '\0' && !IsWhiteSpace(*p)) ++p;
    if (*p == '\0') return nullptr;
  }
}

char *strstrip(char *string) {
  const char *word = string;
  while (IsWhiteSpace(*word)) ++word;
  size_t length = 0;
  while (word[length] != '\0' && !IsWhiteSpace(word[length])) ++length;
  memmove(string, word, length);
  string[length] = '\0';
  return string;
}

char *strucpy(char *dest, const char *source) {
  size_t i = 0;
  for (; source[i] != '\0'; ++i) {
    char c = source[i];
    dest[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  dest[i] = '\0';
  return dest;
}

void GetFilePathTitle(const char *file, char *path, size_t pathsize, char *title,
                      size_t titlesize) {
  size_t split = 0;  // the file name starts here
  if (file[0] != '\0' && file[1] == ':') split = 2;
  for (size_t i = split; file[i] != '\0'; ++i)
    if (IsPathSeparator(file[i])) split = i + 1;
  strcut(path, pathsize, file, split);
  strcut(title, titlesize, file + split, strlen(file + split));
}
