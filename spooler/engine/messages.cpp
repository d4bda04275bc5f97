// The engine's view, and every message of the spooler: formatted into the
// shared buffer and told through the view.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine.h"

namespace {
SpoolerView *spoolerview = nullptr;
}

void SetSpoolerView(SpoolerView *view) { spoolerview = view; }

SpoolerView &View() { return *spoolerview; }

int SpoolerMessage(HWND owner, UINT style, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(mbbuffer, sizeof mbbuffer, format, args);
  va_end(args);
  return View().Tell(owner, style, mbbuffer);
}
