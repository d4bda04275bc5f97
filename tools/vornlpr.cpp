// vornlpr: prints files on a remote LPD queue, each file as one job.
#include "tool_support.h"

namespace {

constexpr const char *kUsage =
    "usage: vornlpr [-S server] [-P queue] [-t seconds] [-J job] [-C class] [-T title] [-# copies]\n"
    "               [-F letter | -l | -p] [-b] [-m address] [-i indent] [-w width] file...\n"
    "Prints each file as one job on a remote LPD queue.\n"
    "  -S server   print server (default: server of the default printer)\n"
    "  -P queue    remote queue (default: queue of the default printer)\n"
    "  -t seconds  give up after this many seconds without progress (default: never)\n"
    "  -J job      job name on the banner page (default: the file's name)\n"
    "  -C class    class on the banner page (default: the job's host name)\n"
    "  -T title    title for pr (default: the file's name)\n"
    "  -# copies   number of copies (default 1)\n"
    "  -F letter   file type, one of c d f g k l n o p r t v (default f, plain text)\n"
    "  -l          same as -F l (print as is, control characters included)\n"
    "  -p          same as -F p (format with pr)\n"
    "  -b          print a banner page\n"
    "  -m address  mail user or user@host when the job is printed\n"
    "  -i indent   indentation for type f\n"
    "  -w width    page width for types f, l and p\n"
    "  -h          this text\n";

}  // namespace

// Every file name is checked to fit before Open, so a bad argument stops the tool before any job
// reaches the server.
int main(int argc, char **argv) {
  Tool tool("vornlpr", kUsage);
  LPRINFO &info = tool.info;
  // Plain text unless -F, -l or -p changes it.
  info.filetype = 'f';
  // Each case returns whether its argument was accepted; false makes ParseOptions return an exit
  // code instead of -1.
  auto option = [&](int letter, const char *argument) {
    switch (letter) {
      case 'J': return tool.SetText(info.jobname, sizeof info.jobname, argument, "job name");
      case 'C': return tool.SetText(info.classname, sizeof info.classname, argument, "class");
      case 'T': return tool.SetText(info.prtitle, sizeof info.prtitle, argument, "title");
      case '#': return tool.SetNumber(&info.copies, argument, "copies");
      case 'i': return tool.SetNumber(&info.indent, argument, "indent");
      case 'w': return tool.SetNumber(&info.width, argument, "width");
      case 'l':
      case 'p': info.filetype = static_cast<char>(letter); return true;
      case 'b': info.flags |= LPR_BANNER; return true;
      case 'm':
        info.flags |= LPR_MAIL;
        return tool.SetText(info.mailto, sizeof info.mailto, argument, "mail address");
      // Of the letters in the option string, only F has no case of its own.
      default:  // 'F'
        // Exactly one character is taken: "l" passes, while "" and "ln" are refused.
        if (argument[0] == '\0' || argument[1] != '\0') {
          tool.UsageError("file type must be one letter: %s", argument);
          return false;
        }
        info.filetype = argument[0];
        return true;
    }
  };
  int first;
  // A colon after a letter means that option takes an argument, as in getopt.
  const int exitcode = tool.ParseOptions(argc, argv, "J:C:T:#:F:lpbm:i:w:", option, &first);
  if (exitcode >= 0) return exitcode;
  if (first == argc) return tool.UsageError("no file to print");
  // path is only scratch space for the length check; it is not used afterwards.
  for (int i = first; i < argc; ++i) {
    char path[sizeof info.filename];
    if (!tool.SetText(path, sizeof path, argv[i], "file name")) return kExitUsage;
  }
  if (!tool.Open(false)) return kExitSystem;

  // Every file is tried, until Ctrl-C; the exit code is the first failure's.
  int failure = 0;
  for (int i = first; i < argc && !tool.Interrupted(); ++i) {
    // The result can be ignored because every name already passed the same size check above.
    tool.SetText(info.filename, sizeof info.filename, argv[i], "file name");
    tool.ShowProgress(argv[i]);
    const DWORD result = tool.Run(LPRSENDFILE);
    // Closing the progress line first keeps Report's message off the line that shows the
    // percentage.
    tool.EndProgress();
    const int code = tool.Report(result, argv[i]);
    // With files a, b and c, where b fails with error 5 and c with error 7, the exit code is 5.
    if (failure == 0) failure = code;
  }
  // Ctrl-C takes precedence over any earlier failure of a job.
  return tool.Interrupted() ? kExitInterrupted : failure;
}
