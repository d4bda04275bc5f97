// vornlpq: shows the listing of a remote LPD queue on stdout.
#include "tool_support.h"

namespace {

constexpr const char *kUsage =
    "usage: vornlpq [-S server] [-P queue] [-l]\n"
    "Shows the jobs of a remote LPD queue.\n"
    "  -S server  print server (default: server of the default printer)\n"
    "  -P queue   remote queue (default: queue of the default printer)\n"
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
  const DWORD result = LPRQUERY(&tool.info);
  tool.PrintListing(stdout);  // also what arrived before a failure
  return result == 0 ? 0 : tool.Fail(result, nullptr);
}
