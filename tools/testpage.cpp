// testpage: prints one page through a Windows printer, as any application does
// (GDI: a device context, a document, a page with a line of text).
#include <string>

#include "printer_setup.h"
#include "tool_support.h"

namespace {

constexpr const char *kUsage =
    "usage: testpage PRINTER [TEXT]\n"
    "Prints one page with TEXT (default: a line naming the printer) on the Windows printer\n"
    "PRINTER.\n"
    "  -h, --help, /?  this text      --version  the versions\n"
    "Exit codes: 0 printed, 1 the printer did not take the page, 64 wrong arguments.\n";

}  // namespace

int main(int argc, char **argv) {
  Tool tool("testpage", kUsage);
  if (tool.AnswerHelpOrVersion(argc, argv) == 0) return 0;
  if (argc < 2 || argc > 3) return tool.UsageError("one printer and at most one text");
  const std::string text = argc == 3 ? argv[2] : std::string("Ardenvale test page on ") + argv[1];
  if (!PrintTextPage(argv[1], "Ardenvale test page", text.c_str())) {
    fprintf(stderr, "testpage: the printer %s did not take the page (error %lu)\n", argv[1],
            GetLastError());
    return 1;
  }
  printf("test page printed on %s\n", argv[1]);
  return 0;
}
