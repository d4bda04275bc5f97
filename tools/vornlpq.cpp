// vornlpq: shows the listing of a remote LPD queue on stdout.
#include "tool_support.h"

namespace {

constexpr const char *kUsage =
    "usage: vornlpq [-S server] [-P queue] [-t seconds] [-l]\n"
    "Shows the jobs of a remote LPD queue.\n"
    "  -S server  print server (default: server of the default printer)\n"
    "  -P queue   remote queue (default: queue of the default printer)\n"
    "  -t seconds give up after this many seconds without progress (default: never)\n"
    "  -l         long listing\n"
    "  -h         this text\n";

}  // namespace

int main(int argc, char **argv) {
  Tool tool("vornlpq", kUsage);
  WORD flags = LPQ_LISTBOX;
  int first;
  const int exitcode = tool.ParseOptions(argc, argv, "l", [&](int, const char *) {
    flags |= LPQ_LONG;  // -l, the only option of its own
    return true;
  }, &first);
  if (exitcode >= 0) return exitcode;
  if (first < argc) return tool.UsageError("unexpected argument %s", argv[first]);
  if (!tool.Open(true)) return kExitSystem;

  tool.info.flags = flags;
  // The lines go to stdout as they arrive, also those before a failure.
  return tool.Report(tool.Run(LPRQUERY), nullptr);
}
