// tolvanectl: sets up the spooler's queues, their ports and the Windows printers
// on them without the mouse, lists the queues and checks the configuration. It
// reads and writes the queue setup file and the ports with the spooler's own
// routines.
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine.h"
#include "printer_setup.h"
#include "quentaro.h"
#include "tool_support.h"

// The two settings of the spooler's that its port and setup-file routines read.
char ws_inifile[80] = "";
char ws_spooldir[80] = "";

namespace {

constexpr const char *kUsage =
    "usage: tolvanectl add FILE QUEUE HOST [-t TYPE] [-b] [-p PRINTER [-d DRIVER]]\n"
    "       tolvanectl connect FILE PRINTER [-d DRIVER]\n"
    "       tolvanectl disconnect PRINTER\n"
    "       tolvanectl list [-1]\n"
    "       tolvanectl check [-t SECONDS]\n"
    "       tolvanectl cleanup\n"
    "Sets up the queues of the spooler TOLVANE, their ports and the Windows printers on them.\n"
    "  add         adds a queue: what a printer writes into the local spool file FILE (NAME.EXT)\n"
    "              of the spool directory goes to the remote queue QUEUE on the print server HOST\n"
    "    -t TYPE     LPR file type letter, one of c d f g l n o p r t v\n"
    "                (default l with -p, what printer drivers write; else f)\n"
    "    -b          no banner page\n"
    "    -p PRINTER  also connect a new Windows printer of this name to the queue's port\n"
    "    -d DRIVER   the printer's driver (default: a PostScript driver of the system)\n"
    "  connect     connects a new Windows printer to the port of the queue of FILE\n"
    "  disconnect  removes the Windows printer PRINTER from a queue's port\n"
    "  list        shows the queues; -1: one tab-separated line per queue, no header\n"
    "  check       checks the configuration, one line per problem with its fix;\n"
    "              -t: seconds to wait for each print server (default 5)\n"
    "  cleanup     removes the queues' ports and the Windows printers on them; the spool\n"
    "              directory, the queue setup file and pending jobs stay\n"
    "  -h, --help, /?  this text      --version  the versions\n"
    "Exit codes: 0 success, 1 refused or a problem found, 64 wrong arguments, 71 no sockets.\n";

constexpr int kExitRefused = 1;
constexpr const char kDefaultSpoolDir[] = "C:\\SPOOL\\";
constexpr const char kDefaultSetupName[] = "TOLVANE.QS";
constexpr const char kQuentaroSection[] = "Quentaro";
constexpr DWORD kDefaultCheckSeconds = 5;
constexpr size_t kLineRoom = 1000;
// The longest printer name a queue's line shows; a longer one is cut there.
constexpr size_t kPrinterNameRoom = sizeof(qlist::winprinter);

Tool *tool;

int Refuse(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));
int Refuse(const char *format, ...) {
  fputs("tolvanectl: ", stderr);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  return kExitRefused;
}

// ---- arguments ----

// A command's words and options: letters in options; a letter followed by ':'
// takes an argument.
struct Arguments {
  std::vector<const char *> words;
  std::map<char, const char *> options;
  bool Has(char letter) const { return options.count(letter) != 0; }
  const char *Get(char letter, const char *dflt) const {
    auto it = options.find(letter);
    return it == options.end() ? dflt : it->second;
  }
};

// -1 when the arguments fit the command, else the exit code.
int ParseArguments(int argc, char **argv, const char *options, size_t minwords,
                   size_t maxwords, Arguments *out) {
  bool optionsend = false;
  for (int i = 2; i < argc; ++i) {
    const char *arg = argv[i];
    if (!optionsend && strcmp(arg, "--") == 0) {
      optionsend = true;
      continue;
    }
    if (optionsend || arg[0] != '-' || arg[1] == '\0') {
      out->words.push_back(arg);
      continue;
    }
    const char *spec = arg[2] == '\0' ? strchr(options, arg[1]) : nullptr;
    if (spec == nullptr || arg[1] == ':') return tool->UsageError("unknown option %s", arg);
    if (spec[1] != ':') {
      out->options[arg[1]] = "";
    } else if (i + 1 < argc) {
      out->options[arg[1]] = argv[++i];
    } else {
      return tool->UsageError("option %s needs an argument", arg);
    }
  }
  if (out->words.size() < minwords) return tool->UsageError("%s: too few arguments", argv[1]);
  if (out->words.size() > maxwords)
    return tool->UsageError("%s: unexpected argument %s", argv[1], out->words[maxwords]);
  return -1;
}

bool IsOneWord(const char *text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) <= ' ' || *text == '"' || *text == 0x7F) return false;
  return true;
}

// A local spool file name is NAME.EXT, without drive or directory.
bool IsSpoolFileName(const char *name) {
  char drive[_MAX_DRIVE], dir[_MAX_DIR], base[_MAX_FNAME], ext[_MAX_EXT];
  if (!IsOneWord(name) || strlen(name) >= sizeof(qlist::spoolfile)) return false;
  _splitpath(name, drive, dir, base, ext);
  return drive[0] == '\0' && dir[0] == '\0' && base[0] != '\0' && ext[0] != '\0';
}

// Windows printer names hold no comma (WIN.INI lists them with commas) and no
// backslash (a server's printer).
bool IsPrinterName(const char *name) {
  return name[0] != '\0' && strlen(name) < 200 && strpbrk(name, ",\\") == nullptr;
}

std::string Upper(const char *text) {
  std::string upper(text);
  strucpy(&upper[0], upper.c_str());
  return upper;
}

// ---- settings and the queue setup file ----

void ReadSettings() {
  GetProfileStringA(kTolvaneSection, "INI-File", "", ws_inifile, sizeof ws_inifile);
  GetProfileStringA(kTolvaneSection, "SpoolDir", "", ws_spooldir, sizeof ws_spooldir);
}

bool Configured() { return ws_inifile[0] != '\0' && ws_spooldir[0] != '\0'; }

int NotConfigured() {
  return Refuse("the spooler has no spool directory or queue setup file yet (WIN.INI [TOLVANE] "
                "SpoolDir and INI-File): add a queue with tolvanectl add first");
}

struct SetupLine {
  int number;       // from 1
  std::string text;
  bool isqueue;     // false: the spooler skips the line
  qlist q;
};

// The setup file's lines as the spooler reads them; false when it cannot be opened.
bool ReadSetupFile(std::vector<SetupLine> *lines) {
  FILE *file = fopen(ws_inifile, "rt");
  if (file == nullptr) return false;
  char line[kLineRoom];
  int number = 0;
  while (fgets(line, sizeof line, file) != nullptr) {
    size_t length = strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    SetupLine entry{++number, line, false, qlist{}};
    entry.isqueue = ParseQueueLine(line, &entry.q);
    lines->push_back(entry);
  }
  fclose(file);
  return true;
}

std::vector<qlist> QueuesOf(const std::vector<SetupLine> &lines) {
  std::vector<qlist> queues;
  for (const SetupLine &line : lines)
    if (line.isqueue) queues.push_back(line.q);
  return queues;
}

// Reads the configuration's queues; -1 when that worked, else the exit code.
int LoadQueues(std::vector<qlist> *queues) {
  ReadSettings();
  if (!Configured()) return NotConfigured();
  std::vector<SetupLine> lines;
  if (!ReadSetupFile(&lines))
    return Refuse("cannot open the queue setup file %s: %s", ws_inifile, strerror(errno));
  *queues = QueuesOf(lines);
  return -1;
}

const qlist *FindQueue(const std::vector<qlist> &queues, const char *spoolfile) {
  const std::string name = Upper(spoolfile);
  for (const qlist &q : queues)
    if (name == q.spoolfile) return &q;
  return nullptr;
}

// The setup file with one more line, written whole beside it and then put in its
// place, as the spooler saves it.
bool AppendQueue(const qlist &q, DWORD *error) {
  std::string text;
  if (FILE *old = fopen(ws_inifile, "rt")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, old)) > 0) text.append(buffer, n);
    fclose(old);
  }
  if (!text.empty() && text.back() != '\n') text += '\n';
  char dir[MAX_PATH], newname[MAX_PATH];
  GetFilePathTitle(ws_inifile, dir, sizeof dir, nullptr, 0);
  if (GetTempFileNameA(dir[0] != '\0' ? dir : ".", "TQS", 0, newname) == 0) {
    *error = GetLastError();
    return false;
  }
  FILE *file = fopen(newname, "wt");
  if (file == nullptr) {
    *error = _doserrno;
    DeleteFileA(newname);
    return false;
  }
  bool written = fwrite(text.data(), 1, text.size(), file) == text.size() &&
                 WriteQueueLine(file, q);
  if (!written) *error = _doserrno;
  if (!CloseToDisk(file, error) || !written) {
    DeleteFileA(newname);
    return false;
  }
  return ReplaceWithNewFile(newname, ws_inifile, error);
}

// ---- printers ----

// The driver a new printer gets: the one named, or the system's PostScript
// driver; null after a message when there is none.
const char *ChooseDriver(const char *named) {
  if (named == nullptr) {
    const char *driver = DefaultPrinterDriver();
    if (driver == nullptr) Refuse("this system has no PostScript printer driver: name one with -d");
    return driver;
  }
  if (PrinterDriverInstalled(named)) return named;
  Refuse("no printer driver named %s is installed: install it, or leave -d out for the "
         "PostScript driver",
         named);
  return nullptr;
}

// Connects a new printer to port; 0 or the exit code after a message.
int ConnectPrinter(const char *name, const char *port, const char *driver) {
  const DWORD error = AddPortPrinter(name, port, driver);
  if (error == ERROR_PRINTER_ALREADY_EXISTS)
    return Refuse("a printer named %s exists already: choose another name", name);
  if (error != 0) return Refuse("the printer %s could not be added: %s", name, ErrorText(error));
  AnnouncePrinterChange();
  printf("printer %s (driver %s) connected to port %s\n", name, driver, port);
  if (strlen(name) >= kPrinterNameRoom)
    printf("the spooler's window shows its first %u characters\n",
           static_cast<unsigned>(kPrinterNameRoom - 1));
  return 0;
}

int CheckPrinterName(const char *name) {
  if (!IsPrinterName(name))
    return Refuse("a printer name must not be empty nor hold a comma or a backslash: %s", name);
  char port[MAX_PATH];
  if (PrinterPort(name, port, sizeof port))
    return Refuse("a printer named %s exists already (port %s): choose another name", name, port);
  return 0;
}

// ---- the user name VORN puts into every job ----

void EnsureUserName() {
  char user[32];
  if (QTAROGETUSERNAME(nullptr, user, sizeof user) == QTARO_OK) return;
  char login[256];
  DWORD size = sizeof login;
  if (!GetUserNameA(login, &size) || strlen(login) >= sizeof user || strpbrk(login, " \t")) {
    printf("no user name set and the login name does not fit: set one as user= in WIN.INI "
           "[Quentaro]\n");
    return;
  }
  // QUENTARO reads the PC/TCP file instead of WIN.INI when PCTCP names one.
  const char *pctcp = getenv("PCTCP");
  if (pctcp != nullptr && pctcp[0] != '\0') {
    WritePrivateProfileStringA("pctcp general", "user", login, pctcp);
    printf("user name for print jobs set to %s (the login name) in %s [pctcp general] user=\n",
           login, pctcp);
  } else {
    WriteProfileStringA(kQuentaroSection, "user", login);
    printf("user name for print jobs set to %s (the login name) in WIN.INI [Quentaro] user=\n",
           login);
  }
}

// ---- add ----

bool SpoolerRuns() {
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "Ardenvale.tolvane");
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

// The spool directory and setup file a first queue needs, and the print spooler
// switch the spooler would otherwise ask about.
void EnsureSpoolerSettings() {
  if (ws_spooldir[0] == '\0') {
    strcpy(ws_spooldir, kDefaultSpoolDir);
    WriteProfileStringA(kTolvaneSection, "SpoolDir", ws_spooldir);
    printf("spool directory set to %s (WIN.INI [TOLVANE] SpoolDir=)\n", ws_spooldir);
  }
  CreateDirectoryA(ws_spooldir, nullptr);
  if (ws_inifile[0] == '\0') {
    snprintf(ws_inifile, sizeof ws_inifile, "%s%s", ws_spooldir, kDefaultSetupName);
    WriteProfileStringA(kTolvaneSection, "INI-File", ws_inifile);
    printf("queue setup file set to %s (WIN.INI [TOLVANE] INI-File=)\n", ws_inifile);
  }
  char spooler[10];
  GetProfileStringA("windows", "spooler", "no", spooler, sizeof spooler);
  if (lstrcmpiA(spooler, "yes") == 0) return;
  WriteProfileStringA("windows", "spooler", "yes");
  printf("Windows print spooler switched on (WIN.INI [windows] spooler=yes)\n");
}

int Add(int argc, char **argv) {
  Arguments args;
  int code = ParseArguments(argc, argv, "t:bp:d:", 3, 3, &args);
  if (code >= 0) return code;
  const char *file = args.words[0], *queue = args.words[1], *host = args.words[2];
  const char *type = args.Get('t', args.Has('p') ? "l" : "f");
  const char *printer = args.Get('p', nullptr);
  if (!IsSpoolFileName(file))
    return tool->UsageError("local spool file must be a name NAME.EXT of at most %u characters, "
                            "without drive or directory: %s",
                            static_cast<unsigned>(sizeof(qlist::spoolfile) - 1), file);
  if (!IsOneWord(queue) || strlen(queue) >= sizeof(qlist::qname))
    return tool->UsageError("remote queue must be one word of at most %u characters: %s",
                            static_cast<unsigned>(sizeof(qlist::qname) - 1), queue);
  if (!IsOneWord(host) || strlen(host) > kMaxRequestHost)
    return tool->UsageError("print server must be one word of at most %u characters: %s",
                            static_cast<unsigned>(kMaxRequestHost), host);
  if (strlen(type) != 1 || !IsQueueType(type[0]))
    return tool->UsageError("type must be one of the letters c d f g l n o p r t v: %s", type);
  if (args.Has('d') && printer == nullptr) return tool->UsageError("-d needs -p");
  if (SpoolerRuns())
    return Refuse("the spooler runs and owns the queue setup file: close it first, or define "
                  "the queue in its window (Setup > Queues > Define new queue...)");
  const char *driver = nullptr;
  if (printer != nullptr) {
    if ((code = CheckPrinterName(printer)) != 0) return code;
    if ((driver = ChooseDriver(args.Get('d', nullptr))) == nullptr) return kExitRefused;
  }

  ReadSettings();
  EnsureSpoolerSettings();
  std::vector<SetupLine> lines;
  if (!ReadSetupFile(&lines) && errno != ENOENT)
    return Refuse("cannot open the queue setup file %s: %s", ws_inifile, strerror(errno));
  qlist q{};
  strcpy(q.qname, queue);
  strcpy(q.host, host);
  strcpy(q.spoolfile, Upper(file).c_str());
  q.type = type[0];
  q.bannerpage = args.Has('b') ? 0 : 1;
  if (FindQueue(QueuesOf(lines), q.spoolfile) != nullptr)
    return Refuse("%s already has a queue for %s: choose another local spool file name",
                  ws_inifile, q.spoolfile);
  char port[kPortRoom];
  if (!FormPortName(q.spoolfile, port))
    return Refuse("the spool directory %s and %s together are longer than %u characters",
                  ws_spooldir, q.spoolfile, static_cast<unsigned>(kPortRoom - 1));
  DWORD error = 0;
  if (!AppendQueue(q, &error))
    return Refuse("could not write the queue setup file %s: %s", ws_inifile, ErrorText(error));
  MakePort(port);
  printf("queue %s on %s added for %s (type %c, %s) to %s\n", q.qname, q.host, q.spoolfile,
         q.type, q.bannerpage ? "banner page" : "no banner page", ws_inifile);
  printf("port %s entered in WIN.INI [ports]\n", port);
  EnsureUserName();
  return printer != nullptr ? ConnectPrinter(printer, port, driver) : 0;
}

// ---- connect, disconnect ----

int Connect(int argc, char **argv) {
  Arguments args;
  int code = ParseArguments(argc, argv, "d:", 2, 2, &args);
  if (code >= 0) return code;
  std::vector<qlist> queues;
  if ((code = LoadQueues(&queues)) >= 0) return code;
  const qlist *q = FindQueue(queues, args.words[0]);
  if (q == nullptr)
    return Refuse("%s has no queue for %s (tolvanectl list shows the queues)", ws_inifile,
                  args.words[0]);
  char port[kPortRoom];
  if (!FormPortName(q->spoolfile, port))
    return Refuse("the queue for %s has no port: the spool directory %s and the name together "
                  "are longer than %u characters",
                  q->spoolfile, ws_spooldir, static_cast<unsigned>(kPortRoom - 1));
  if ((code = CheckPrinterName(args.words[1])) != 0) return code;
  const char *driver = ChooseDriver(args.Get('d', nullptr));
  if (driver == nullptr) return kExitRefused;
  if (!HasPort(port)) MakePort(port);
  return ConnectPrinter(args.words[1], port, driver);
}

int Disconnect(int argc, char **argv) {
  Arguments args;
  int code = ParseArguments(argc, argv, "", 1, 1, &args);
  if (code >= 0) return code;
  std::vector<qlist> queues;
  if ((code = LoadQueues(&queues)) >= 0) return code;
  const char *name = args.words[0];
  char printerport[MAX_PATH];
  if (!PrinterPort(name, printerport, sizeof printerport))
    return Refuse("there is no printer named %s", name);
  bool ours = false;
  for (const qlist &q : queues) {
    char port[kPortRoom];
    ours = ours || (FormPortName(q.spoolfile, port) && lstrcmpiA(port, printerport) == 0);
  }
  if (!ours)
    return Refuse("the printer %s prints to %s, which is not the port of a queue of the "
                  "spooler: remove it with the system's printer settings",
                  name, printerport);
  const DWORD error = RemovePrinter(name);
  if (error != 0) return Refuse("the printer %s could not be removed: %s", name, ErrorText(error));
  AnnouncePrinterChange();
  printf("printer %s removed from port %s\n", name, printerport);
  return 0;
}

// ---- list ----

// Pending files per local spool file: the spooler's pending list file, plus a
// printed file not yet taken over.
std::map<std::string, int> PendingFiles(const std::vector<qlist> &queues) {
  std::map<std::string, int> pending;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%sTOLVANE.SPL", ws_spooldir);
  if (FILE *file = fopen(path, "r")) {
    char line[kLineRoom], name[80];
    int count;
    while (fgets(line, sizeof line, file) != nullptr) {
      if (sscanf(line, "%79s %d", name, &count) != 2 || count < 0) continue;
      pending[Upper(name)] += count;
      for (int i = 0; i < count && fgets(line, sizeof line, file) != nullptr; ++i) continue;
    }
    fclose(file);
  }
  for (const qlist &q : queues) {
    char port[kPortRoom];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (FormPortName(q.spoolfile, port) &&
        GetFileAttributesExA(port, GetFileExInfoStandard, &data) &&
        (data.nFileSizeLow | data.nFileSizeHigh) != 0)
      ++pending[q.spoolfile];
  }
  return pending;
}

int List(int argc, char **argv) {
  Arguments args;
  int code = ParseArguments(argc, argv, "1", 0, 0, &args);
  if (code >= 0) return code;
  std::vector<qlist> queues;
  if ((code = LoadQueues(&queues)) >= 0) return code;
  std::map<std::string, int> pending = PendingFiles(queues);
  std::vector<std::vector<std::string>> rows;
  if (!args.Has('1'))
    rows.push_back({"FILE", "QUEUE", "HOST", "TYPE", "BANNER", "PORT", "PRINTER", "PENDING"});
  for (const qlist &q : queues) {
    char port[kPortRoom], printer[200] = "";
    const bool hasport = FormPortName(q.spoolfile, port) && HasPort(port);
    if (port[0] == '\0' || FindPortPrinter(port, printer, sizeof printer, nullptr, 0) != 1)
      strcpy(printer, "-");
    rows.push_back({q.spoolfile, q.qname, q.host, std::string(1, q.type),
                    q.bannerpage ? "yes" : "no", hasport ? "yes" : "no", printer,
                    std::to_string(pending[q.spoolfile])});
  }
  std::vector<size_t> widths(8, 0);
  for (const auto &row : rows)
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  for (const auto &row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 == row.size()) break;
      line += args.Has('1') ? std::string("\t") : std::string(widths[i] - row[i].size() + 2, ' ');
    }
    puts(line.c_str());
  }
  return 0;
}

// ---- check ----

class Checker {
public:
  explicit Checker(DWORD seconds) : seconds_(seconds) {}

  void Ok(const char *format, ...) __attribute__((format(gnu_printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    Line("ok", format, args);
    va_end(args);
  }
  void Problem(const char *format, ...) __attribute__((format(gnu_printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    Line("problem", format, args);
    va_end(args);
    ++problems_;
  }
  int problems() const { return problems_; }

  void SpoolDirectory();
  void SetupFile(std::vector<qlist> *queues);
  void PortsAndPrinters(const std::vector<qlist> &queues);
  void UserName();
  void PrintServers(const std::vector<qlist> &queues);
  void Versions();

private:
  static void Line(const char *label, const char *format, va_list args) {
    printf("%s: ", label);
    vprintf(format, args);
    putchar('\n');
  }
  // 0 when something accepts a connection on port 515 of address within the
  // time, else the Windows Sockets error (WSAETIMEDOUT when the time ran out).
  int Connect515(const sockaddr *address, int length) const;

  DWORD seconds_;
  int problems_ = 0;
};

void Checker::SpoolDirectory() {
  if (ws_spooldir[0] == '\0') {
    Problem("no spool directory is set: tolvanectl add sets one, or start the spooler and "
            "choose it");
    return;
  }
  const DWORD attributes = GetFileAttributesA(ws_spooldir);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Problem("the spool directory %s does not exist: create it, or choose another in the "
            "spooler (Setup > Spool-Directory...)",
            ws_spooldir);
    return;
  }
  char probe[MAX_PATH];
  if (GetTempFileNameA(ws_spooldir, "TCK", 0, probe) == 0) {
    Problem("the spool directory %s is not writable (%s): give the user write access to it",
            ws_spooldir, ErrorText(GetLastError()));
    return;
  }
  DeleteFileA(probe);
  Ok("the spool directory %s exists and is writable", ws_spooldir);
}

void Checker::SetupFile(std::vector<qlist> *queues) {
  if (ws_inifile[0] == '\0') {
    Problem("no queue setup file is set: tolvanectl add sets one");
    return;
  }
  std::vector<SetupLine> lines;
  if (!ReadSetupFile(&lines)) {
    Problem("the queue setup file %s cannot be read (%s): add a queue with tolvanectl add, or "
            "correct WIN.INI [TOLVANE] INI-File",
            ws_inifile, strerror(errno));
    return;
  }
  for (const SetupLine &line : lines) {
    if (line.isqueue) continue;
    const char *why = line.q.qname[0] == '\0' ? "it is empty"
                      : line.q.host[0] == '\0' ? "it has no host name"
                                               : "it has no local spool file name";
    Problem("%s line %d is ignored, %s: write it as QUEUE HOST FILE [OPTIONS] or delete it",
            ws_inifile, line.number, why);
  }
  *queues = QueuesOf(lines);
  std::set<std::string> files;
  for (const qlist &q : *queues)
    if (!files.insert(q.spoolfile).second)
      Problem("%s has more than one queue for %s: only the first gets the printed files; "
              "delete the others",
              ws_inifile, q.spoolfile);
  if (queues->empty())
    Problem("%s defines no queue: add one with tolvanectl add", ws_inifile);
  else
    Ok("%s defines %u queue(s)", ws_inifile, static_cast<unsigned>(queues->size()));
}

void Checker::PortsAndPrinters(const std::vector<qlist> &queues) {
  for (const qlist &q : queues) {
    char port[kPortRoom], printer[200];
    if (!FormPortName(q.spoolfile, port)) {
      Problem("the queue for %s has no port: the spool directory and the name together are "
              "longer than %u characters; choose a shorter spool directory",
              q.spoolfile, static_cast<unsigned>(kPortRoom - 1));
      continue;
    }
    if (!HasPort(port))
      Problem("the port %s of the queue for %s is missing in WIN.INI [ports]: start the "
              "spooler once, it enters its ports",
              port, q.spoolfile);
    if (FindPortPrinter(port, printer, sizeof printer, nullptr, 0) == 1)
      Ok("the queue for %s has its port %s and the printer %s", q.spoolfile, port, printer);
    else
      Problem("no printer prints into the queue for %s: connect one with tolvanectl connect "
              "%s PRINTER",
              q.spoolfile, q.spoolfile);
  }
}

void Checker::UserName() {
  char user[32];
  if (QTAROGETUSERNAME(nullptr, user, sizeof user) != QTARO_OK)
    Problem("no user name is set, so the print server refuses every job (\"Could not find out "
            "user name.\"): set user= in WIN.INI [Quentaro] (tolvanectl add sets the login "
            "name)");
  else if (strpbrk(user, " \t") != nullptr)
    Problem("the user name \"%s\" holds a blank: print servers take one word; set another in "
            "WIN.INI [Quentaro] user=",
            user);
  else
    Ok("the user name for print jobs is %s", user);
}

int Checker::Connect515(const sockaddr *address, int length) const {
  SOCKET s = socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  int error = 0;
  if (connect(s, address, length) == SOCKET_ERROR) {
    error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      timeval wait = {static_cast<long>(seconds_), 0};
      const int ready = select(0, nullptr, &writable, &failed, &wait);
      if (ready == 0) {
        error = WSAETIMEDOUT;
      } else if (FD_ISSET(s, &failed)) {
        int size = sizeof error;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size);
        if (error == 0) error = WSAECONNREFUSED;
      } else {
        error = ready == SOCKET_ERROR ? WSAGetLastError() : 0;
      }
    }
  }
  closesocket(s);
  return error;
}

void Checker::PrintServers(const std::vector<qlist> &queues) {
  std::set<std::string> hosts;
  for (const qlist &q : queues) {
    if (!hosts.insert(q.host).second) continue;
    if (strlen(q.host) > kMaxRequestHost) {
      Problem("the host name %s is longer than %u characters, more than a request can carry: "
              "use a shorter name or the address",
              q.host, static_cast<unsigned>(kMaxRequestHost));
      continue;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(q.host, "515", &hints, &found) != 0 || found == nullptr) {
      Problem("the print server %s is not known (\"Host not found\"): correct the host name, "
              "or enter it in the hosts file",
              q.host);
      continue;
    }
    char address[INET_ADDRSTRLEN] = "";
    getnameinfo(found->ai_addr, static_cast<int>(found->ai_addrlen), address, sizeof address,
                nullptr, 0, NI_NUMERICHOST);
    const int error = Connect515(found->ai_addr, static_cast<int>(found->ai_addrlen));
    freeaddrinfo(found);
    if (error == 0)
      Ok("the print server %s (%s) answers on port 515", q.host, address);
    else if (error == WSAETIMEDOUT)
      Problem("the print server %s (%s) does not answer on port 515 within %lu s: check that "
              "it is on and reachable, or wait longer with -t",
              q.host, address, static_cast<unsigned long>(seconds_));
    else
      Problem("nothing listens on port 515 of %s (%s) (error %d): start its LPD server, or "
              "correct the host name",
              q.host, address, error);
  }
}

void Checker::Versions() {
  const BYTE *vorn = LPRVERSION(), *quentaro = QTAROVERSION();
  char vorntext[16], quentarotext[16];
  Tool::VersionText(vorn, vorntext);
  Tool::VersionText(quentaro, quentarotext);
  if (vorn != nullptr && quentaro != nullptr && memcmp(vorn, quentaro, 4) == 0 && vorn[0] >= 1)
    Ok("VORN.DLL %s and QUENTARO.DLL %s are of one release", vorntext, quentarotext);
  else
    Problem("VORN.DLL %s and QUENTARO.DLL %s are not of one release: install both from the "
            "same package",
            vorntext, quentarotext);
}

int Check(int argc, char **argv) {
  Arguments args;
  int code = ParseArguments(argc, argv, "t:", 0, 0, &args);
  if (code >= 0) return code;
  WORD seconds = kDefaultCheckSeconds;
  if (args.Has('t') && !tool->SetNumber(&seconds, args.Get('t', ""), "seconds")) return kExitUsage;
  if (!tool->Open(false)) return kExitSystem;
  ReadSettings();
  Checker checker(seconds);
  std::vector<qlist> queues;
  checker.SpoolDirectory();
  checker.SetupFile(&queues);
  checker.PortsAndPrinters(queues);
  checker.UserName();
  checker.PrintServers(queues);
  checker.Versions();
  if (checker.problems() == 0) return 0;
  printf("%d problem(s) found\n", checker.problems());
  return kExitRefused;
}

// ---- cleanup ----

int Cleanup(int argc, char **argv) {
  Arguments args;
  int code = ParseArguments(argc, argv, "", 0, 0, &args);
  if (code >= 0) return code;
  ReadSettings();
  std::vector<SetupLine> lines;
  if (!Configured() || !ReadSetupFile(&lines)) {
    printf("no queues of the spooler: nothing to clean up\n");
    return 0;
  }
  int failures = 0;
  bool removed = false;
  for (const qlist &q : QueuesOf(lines)) {
    char port[kPortRoom], printer[200];
    if (!FormPortName(q.spoolfile, port)) continue;
    while (FindPortPrinter(port, printer, sizeof printer, nullptr, 0) == 1) {
      const DWORD error = RemovePrinter(printer);
      if (error != 0) {
        Refuse("the printer %s could not be removed: %s", printer, ErrorText(error));
        ++failures;
        break;
      }
      printf("printer %s removed\n", printer);
      removed = true;
    }
    if (HasPort(port)) {
      DeletePort(port);
      printf("port %s removed\n", port);
    }
  }
  if (removed) AnnouncePrinterChange();
  return failures == 0 ? 0 : kExitRefused;
}

}  // namespace

int main(int argc, char **argv) {
  Tool commandtool("tolvanectl", kUsage);
  tool = &commandtool;
  if (commandtool.AnswerHelpOrVersion(argc, argv) == 0) return 0;
  if (argc < 2) return commandtool.UsageError("no command");
  const std::string command = argv[1];
  if (command == "add") return Add(argc, argv);
  if (command == "connect") return Connect(argc, argv);
  if (command == "disconnect") return Disconnect(argc, argv);
  if (command == "list") return List(argc, argv);
  if (command == "check") return Check(argc, argv);
  if (command == "cleanup") return Cleanup(argc, argv);
  return commandtool.UsageError("unknown command %s", argv[1]);
}
