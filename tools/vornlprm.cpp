// vornlprm: removes jobs from a remote LPD queue in the name of the current user.
#include <string>

#include "tool_support.h"

namespace {

constexpr const char *kUsage =
    "usage: vornlprm [-S server] [-P queue] [job number | user name]...\n"
    "Removes jobs from a remote LPD queue in the name of the current user\n"
    "(WIN.INI [Quentaro] user=); without arguments the server picks the job.\n"
    "  -S server  print server (default: server of the default printer)\n"
    "  -P queue   remote queue (default: queue of the default printer)\n"
    "  -h         this text\n";

}  // namespace

int main(int argc, char **argv) {
  Tool tool("vornlprm", kUsage);
  int first;
  const int exitcode = tool.ParseOptions(argc, argv, "", [](int, const char *) { return false; },
                                         &first);
  if (exitcode >= 0) return exitcode;
  std::string jobs;
  for (int i = first; i < argc; ++i) {
    if (!jobs.empty()) jobs += ' ';
    jobs += argv[i];
  }
  if (!tool.Open(false)) return kExitSystem;

  tool.info.lpjobstoremove = &jobs[0];
  const DWORD result = LPRREMOVEJOB(&tool.info);
  if (result != 0) return tool.Fail(result, nullptr);
  tool.PrintServerText(stdout);  // the server's verdict on the removal
  return 0;
}
