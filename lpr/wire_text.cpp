// Texts from a request record that go into a daemon command or a control file.
#include "vorn_internal.h"

#include <cstring>

namespace {

// A line feed would end a command or control-file line early and let a field
// add lines of its own; the other control bytes have no business there either.
bool IsControlCharacter(unsigned char c) { return (c > 0 && c < 0x20) || c == 0x7F; }

bool IsNameBreak(char c) { return c == ' ' || IsControlCharacter(static_cast<unsigned char>(c)); }

}  // namespace

void CopyWireText(char *dst, size_t dstsize, const char *src) {
  if (dstsize == 0) return;
  size_t i = 0;
  for (; i + 1 < dstsize && src[i] != '\0'; ++i)
    dst[i] = IsControlCharacter(static_cast<unsigned char>(src[i])) ? ' ' : src[i];
  dst[i] = '\0';
}

bool IsWireName(const char *name) {
  for (; *name != '\0'; ++name)
    if (IsNameBreak(*name)) return false;
  return true;
}

void MakeWireName(char *name) {
  for (; *name != '\0'; ++name)
    if (IsNameBreak(*name)) *name = '_';
}

DWORD RefuseName(const LPRINFO *request, const char *what, const char *name, WORD error) {
  DebugLog(request, "%s \"%s\" holds a blank or a control character: refused.", what, name);
  return MakeResult(error);
}

void QueueOperand(const LPRINFO *request, char (&operand)[kQueueOperandSize]) {
  CopyWireText(operand, sizeof request->queuename, request->queuename);
  std::strcat(operand, "\n");
}
