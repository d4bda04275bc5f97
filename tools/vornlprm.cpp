// vornlprm: removes jobs from a remote LPD queue in the name of the current user.
#include <cstring>
#include <string>

#include "quentaro.h"
#include "tool_support.h"

namespace {

constexpr const char *kUsage =
    "usage: vornlprm [-S server] [-P queue] [-t seconds] [job number | user name]...\n"
    "Removes jobs from a remote LPD queue in the name of the current user\n"
    "(WIN.INI [Quentaro] user=); without arguments the server picks the job.\n"
    "  -S server  print server (default: server of the default printer)\n"
    "  -P queue   remote queue (default: queue of the default printer)\n"
    "  -t seconds give up after this many seconds without progress (default: never)\n"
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

  // The user name is a field of the removal command: a blank in it would make
  // its second word the user in whose name jobs are removed.
  char user[32] = "";
  if (QTAROGETUSERNAME(nullptr, user, sizeof user) == QTARO_OK && strpbrk(user, " \t") != nullptr) {
    fprintf(stderr, "vornlprm: user name must not hold blanks: %s\n", user);
    return kExitUsage;
  }
  tool.info.lpjobstoremove = &jobs[0];
  const int result = tool.Report(tool.Run(LPRREMOVEJOB), nullptr);
  if (result == 0) tool.PrintServerText(stdout);  // the server's verdict on the removal
  return result;
}
