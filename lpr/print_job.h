// What the pieces of a print job share: the control file and the progress figure.
#pragma once

#include <cstdint>

#include "vorn_internal.h"

// The user name from the identity library, with its NUL.
constexpr int kUserNameSize = 32;

// Lengths and capacities are 16-bit counts: the control file, with the NUL that
// ends it on the wire, holds at most this many bytes.
constexpr SHORT kMaxControlFile = 32767;

// The control file of a job as a heap text (the caller frees it) and its length;
// NULL when memory ran out or the file would outgrow kMaxControlFile. Counts the
// request's copies down to 0.
char *CreateControlFile(LPRINFO *request, SHORT *length, const char *hostname,
                        const char *username, const char *datafilename);

// Appends a line, growing the buffer (doubling it) when needed. Once growing
// fails the buffer is freed and NULL returned, which every later call passes on.
char *cstrcat(char *controlfile, SHORT *length, SHORT *capacity, const char *line);

// How much of a file of `size` bytes `total` bytes are, in percent (0 to 100).
// Counted in 64 bits: total * 100 overflows 32 bits for files above 42 MB.
inline int ProgressPercent(uint64_t total, uint64_t size) {
  if (size == 0 || total >= size) return 100;
  return static_cast<int>(total * 100 / size);
}
