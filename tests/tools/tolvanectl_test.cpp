// tolvanectl run as a child process against real WIN.INI sections, real setup
// files and real Wine printers: add, connect, disconnect, list, check, cleanup,
// the refusals and the usage.
#include <cstdlib>
#include <string>
#include <vector>

#include "tolvanectl_fixture.h"

namespace {

constexpr DWORD kExitUsage = 64;
constexpr DWORD kRefused = 1;
constexpr char kLaser[] = "Ardtest Ctl Laser";
constexpr char kOffice[] = "Ardtest Ctl Office";
constexpr char kTaken[] = "Ardtest Ctl Taken";

bool Contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

struct CtlCase {
  std::string setup;      // the queue setup file before ("-": none)
  std::string arguments;
  DWORD exitcode;
  std::string out;        // a part of stdout ("": stdout stays empty)
  std::string err;        // a part of stderr ("": stderr stays empty)
  std::string after;      // the setup file after ("=": as before)
  const char *port;       // the spool file whose port is in [ports] after, or null
  const char *printer;    // a printer that then prints into that port, or null
};

class TolvanectlCases : public TolvanectlTest {
protected:
  void SetUp() override {
    TolvanectlTest::SetUp();
    // A printer of the system that prints elsewhere, not into a queue's port.
    ASSERT_TRUE(InstallWinePostScriptDriver());
    ASSERT_EQ(0u, AddPortPrinter(kTaken, SpoolPath("OTHER.PRN").c_str(), kWinePostScriptDriver));
  }

  void Check(const CtlCase &c) {
    SCOPED_TRACE("tolvanectl " + c.arguments);
    WriteSetup(c.setup);
    const ToolRun run = Run(Expand(c.arguments));
    EXPECT_EQ(run.exitcode, c.exitcode);
    if (c.out.empty())
      EXPECT_EQ(run.out, "");
    else
      EXPECT_TRUE(Contains(run.out, Expand(c.out))) << run.out;
    if (c.err.empty())
      EXPECT_EQ(run.err, "");
    else
      EXPECT_TRUE(Contains(run.err, Expand(c.err))) << run.err;
    EXPECT_EQ(ReadSetup(), c.after == "=" ? c.setup : c.after);
    if (c.port != nullptr) {
      EXPECT_TRUE(HasPortOf(c.port)) << c.port;
    }
    if (c.printer != nullptr) {
      EXPECT_EQ(PortOf(c.printer), SpoolPath(c.port));
    }
    // The next case starts without this one's ports and printers.
    for (const char *name : {kLaser, kOffice})
      if (!PortOf(name).empty()) RemovePrinter(name);
    ports_.Clear();
  }
};

TEST_F(TolvanectlCases, AddConnectAndTheirRefusals) {
  const std::string host32(32, 'h'), queue20(20, 'q');
  const CtlCase cases[] = {
      {"-", "add laser.prn lp lpdhost", 0,
       "queue lp on lpdhost added for LASER.PRN (type f, banner page) to {DIR}QUEUES.QS\n"
       "port {DIR}LASER.PRN entered in WIN.INI [ports]\n",
       "", "lp lpdhost LASER.PRN f\n", "LASER.PRN", nullptr},
      {"lp old OLD.PRN l\n", "add B.PRN q2 host2 -b -t p", 0, "(type p, no banner page)", "",
       "lp old OLD.PRN l\nq2 host2 B.PRN hp\n", "B.PRN", nullptr},
      // A last line without its line end keeps its own line.
      {"lp old OLD.PRN l", "add B.PRN q host", 0, "added for B.PRN", "",
       "lp old OLD.PRN l\nq host B.PRN f\n", "B.PRN", nullptr},
      // With a printer the type is l, what printer drivers write.
      {"-", "add LASER.PRN lp lpdhost -p \"Ardtest Ctl Laser\"", 0,
       "printer Ardtest Ctl Laser (driver Wine PostScript Driver) connected to port "
       "{DIR}LASER.PRN\n",
       "", "lp lpdhost LASER.PRN l\n", "LASER.PRN", kLaser},
      {"-", "add LASER.PRN lp lpdhost -p \"Ardtest Ctl Laser\" -d \"Wine PostScript Driver\" -t f",
       0, "(type f, banner page)", "", "lp lpdhost LASER.PRN f\n", "LASER.PRN", kLaser},
      {"lp a LASER.PRN\n", "add laser.prn lp b", kRefused, "",
       "tolvanectl: {DIR}QUEUES.QS already has a queue for LASER.PRN: choose another local "
       "spool file name\n",
       "=", nullptr, nullptr},
      {"-", "add A.PRN lp h -p \"Ardtest Ctl Taken\"", kRefused, "",
       "tolvanectl: a printer named Ardtest Ctl Taken exists already (port {DIR}OTHER.PRN): "
       "choose another name\n",
       "-", nullptr, nullptr},
      {"-", "add A.PRN lp h -p \"Ardtest Ctl Laser\" -d \"No Such Driver\"", kRefused, "",
       "tolvanectl: no printer driver named No Such Driver is installed", "-", nullptr, nullptr},
      {"-", "add A.PRN lp h -p \"Laser, upstairs\"", kRefused, "",
       "tolvanectl: a printer name must not be empty nor hold a comma or a backslash: Laser, "
       "upstairs\n",
       "-", nullptr, nullptr},
      {"lp h LASER.PRN l\n", "connect laser.prn \"Ardtest Ctl Office\"", 0,
       "printer Ardtest Ctl Office (driver Wine PostScript Driver) connected to port "
       "{DIR}LASER.PRN\n",
       "", "=", "LASER.PRN", kOffice},
      {"lp h LASER.PRN l\n", "connect NONE.PRN \"Ardtest Ctl Office\"", kRefused, "",
       "tolvanectl: {DIR}QUEUES.QS has no queue for NONE.PRN (tolvanectl list shows the "
       "queues)\n",
       "=", nullptr, nullptr},
      {"lp h LASER.PRN l\n", "connect LASER.PRN \"Ardtest Ctl Taken\"", kRefused, "",
       "a printer named Ardtest Ctl Taken exists already", "=", nullptr, nullptr},
      {"-", "connect LASER.PRN \"Ardtest Ctl Office\"", kRefused, "",
       "tolvanectl: cannot open the queue setup file {DIR}QUEUES.QS", "-", nullptr, nullptr},
      {"lp h LASER.PRN l\n", "disconnect \"Ardtest Ctl Taken\"", kRefused, "",
       "tolvanectl: the printer Ardtest Ctl Taken prints to {DIR}OTHER.PRN, which is not the "
       "port of a queue of the spooler: remove it with the system's printer settings\n",
       "=", nullptr, nullptr},
      {"lp h LASER.PRN l\n", "disconnect \"Ardtest Ctl Office\"", kRefused, "",
       "tolvanectl: there is no printer named Ardtest Ctl Office\n", "=", nullptr, nullptr},
      // Wrong arguments: the usage, exit 64, nothing changed.
      {"-", "", kExitUsage, "", "tolvanectl: no command\nusage: tolvanectl add", "-", nullptr,
       nullptr},
      {"-", "frobnicate", kExitUsage, "", "tolvanectl: unknown command frobnicate\n", "-",
       nullptr, nullptr},
      {"-", "add A.PRN lp", kExitUsage, "", "tolvanectl: add: too few arguments\n", "-", nullptr,
       nullptr},
      {"-", "add A.PRN lp h extra", kExitUsage, "", "tolvanectl: add: unexpected argument extra\n",
       "-", nullptr, nullptr},
      {"-", "add C:\\A.PRN lp h", kExitUsage, "", "local spool file must be a name NAME.EXT", "-",
       nullptr, nullptr},
      {"-", "add NOEXT lp h", kExitUsage, "", "local spool file must be a name NAME.EXT", "-",
       nullptr, nullptr},
      {"-", "add A.PRN " + queue20 + " h", kExitUsage, "",
       "remote queue must be one word of at most 19 characters", "-", nullptr, nullptr},
      {"-", "add A.PRN \"l p\" h", kExitUsage, "", "remote queue must be one word", "-", nullptr,
       nullptr},
      {"-", "add A.PRN lp " + host32, kExitUsage, "",
       "print server must be one word of at most 31 characters", "-", nullptr, nullptr},
      {"-", "add A.PRN lp h -t x", kExitUsage, "",
       "type must be one of the letters c d f g l n o p r t v: x\n", "-", nullptr, nullptr},
      {"-", "add A.PRN lp h -t lp", kExitUsage, "", "type must be one of the letters", "-",
       nullptr, nullptr},
      {"-", "add A.PRN lp h -d X", kExitUsage, "", "tolvanectl: -d needs -p\n", "-", nullptr,
       nullptr},
      {"-", "add A.PRN lp h -z", kExitUsage, "", "tolvanectl: unknown option -z\n", "-", nullptr,
       nullptr},
      {"-", "add A.PRN lp h -p", kExitUsage, "", "tolvanectl: option -p needs an argument\n", "-",
       nullptr, nullptr},
      {"-", "connect A.PRN", kExitUsage, "", "tolvanectl: connect: too few arguments\n", "-",
       nullptr, nullptr},
      {"-", "disconnect", kExitUsage, "", "tolvanectl: disconnect: too few arguments\n", "-",
       nullptr, nullptr},
      {"-", "list extra", kExitUsage, "", "tolvanectl: list: unexpected argument extra\n", "-",
       nullptr, nullptr},
      {"-", "check -t soon", kExitUsage, "",
       "tolvanectl: seconds must be a number from 0 to 65535: soon\n", "-", nullptr, nullptr},
      {"-", "--help", 0, "usage: tolvanectl add FILE QUEUE HOST", "", "-", nullptr, nullptr},
      {"-", "-h", 0, "usage: tolvanectl add FILE QUEUE HOST", "", "-", nullptr, nullptr},
      {"-", "/?", 0, "usage: tolvanectl add FILE QUEUE HOST", "", "-", nullptr, nullptr},
      {"-", "add --help", 0, "  cleanup     removes the queues' ports", "", "-", nullptr,
       nullptr},
      {"-", "--version", 0,
       "tolvanectl (Ardenvale) with VORN.DLL 1.0.0.255 and QUENTARO.DLL 1.0.0.255\n", "", "-",
       nullptr, nullptr},
  };
  for (const CtlCase &c : cases) Check(c);
}

TEST_F(TolvanectlCases, DisconnectRemovesAPrinterOfAQueuePort) {
  WriteSetup("lp h LASER.PRN l\n");
  ASSERT_EQ(Run("connect LASER.PRN \"Ardtest Ctl Office\"").exitcode, 0u);
  ASSERT_EQ(PortOf(kOffice), SpoolPath("LASER.PRN"));
  const ToolRun run = Run("disconnect \"Ardtest Ctl Office\"");
  EXPECT_EQ(run.exitcode, 0u);
  EXPECT_EQ(run.out, Expand("printer Ardtest Ctl Office removed from port {DIR}LASER.PRN\n"));
  EXPECT_EQ(PortOf(kOffice), "");
  EXPECT_TRUE(HasPortOf("LASER.PRN"));  // the port stays for the queue
}

// The spooler owns its setup file while it runs: add refuses; printers may
// still be connected.
TEST_F(TolvanectlCases, AddRefusedWhileTheSpoolerRuns) {
  HANDLE running = CreateMutexA(nullptr, FALSE, "Ardenvale.tolvane");
  ASSERT_NE(running, nullptr);
  WriteSetup("lp h LASER.PRN l\n");
  ToolRun run = Run("add B.PRN lp h");
  EXPECT_EQ(run.exitcode, kRefused);
  EXPECT_EQ(run.err,
            "tolvanectl: the spooler runs and owns the queue setup file: close it first, or "
            "define the queue in its window (Setup > Queues > Define new queue...)\n");
  EXPECT_EQ(ReadSetup(), "lp h LASER.PRN l\n");
  EXPECT_FALSE(HasPortOf("B.PRN"));
  run = Run("connect LASER.PRN \"Ardtest Ctl Office\"");
  EXPECT_EQ(run.exitcode, 0u) << run.err;
  EXPECT_EQ(PortOf(kOffice), SpoolPath("LASER.PRN"));
  CloseHandle(running);
}

TEST_F(TolvanectlCases, AddSetsTheLoginNameWhenNoUserNameIsSet) {
  char login[256];
  DWORD size = sizeof login;
  ASSERT_TRUE(GetUserNameA(login, &size));
  quentaro_.Clear();
  ToolRun run = Run("add A.PRN lp h");
  EXPECT_EQ(run.exitcode, 0u);
  EXPECT_TRUE(Contains(run.out, std::string("user name for print jobs set to ") + login +
                                    " (the login name) in WIN.INI [Quentaro] user=\n"))
      << run.out;
  EXPECT_EQ(quentaro_.Get("user"), login);
  // A name that is set stays.
  quentaro_.Set("user", "alice");
  run = Run("add B.PRN lp h");
  EXPECT_FALSE(Contains(run.out, "user name")) << run.out;
  EXPECT_EQ(quentaro_.Get("user"), "alice");
}

TEST_F(TolvanectlCases, WithoutConfigurationOnlyAddAndCleanupWork) {
  tolvane_.Clear();
  for (const char *command : {"list", "connect A.PRN \"Ardtest Ctl Office\"",
                              "disconnect \"Ardtest Ctl Taken\""}) {
    const ToolRun run = Run(command);
    EXPECT_EQ(run.exitcode, kRefused) << command;
    EXPECT_TRUE(Contains(run.err, "the spooler has no spool directory or queue setup file yet"))
        << run.err;
  }
  const ToolRun run = Run("cleanup");
  EXPECT_EQ(run.exitcode, 0u);
  EXPECT_EQ(run.out, "no queues of the spooler: nothing to clean up\n");
  EXPECT_EQ(PortOf(kTaken), SpoolPath("OTHER.PRN"));
}

TEST_F(TolvanectlCases, ListShowsEveryQueueAligned) {
  WriteSetup("lp host A.PRN hl\nbad line\nq2 longerhost B.PRN\n");
  MakePort(SpoolPath("A.PRN").c_str());
  ASSERT_EQ(0u, AddPortPrinter(kLaser, SpoolPath("B.PRN").c_str(), kWinePostScriptDriver));
  // Two files wait in A's list; a printed file waits in B's port.
  WriteFile(SpoolPath("TOLVANE.SPL"), "A.PRN 2 1\nLP000001\nLP000002\nB.PRN 0 1\n");
  WriteFile(SpoolPath("B.PRN"), "%!PS\n");
  ToolRun run = Run("list");
  EXPECT_EQ(run.exitcode, 0u);
  EXPECT_EQ(run.out,
            "FILE   QUEUE  HOST        TYPE  BANNER  PORT  PRINTER            PENDING\n"
            "A.PRN  lp     host        l     no      yes   -                  2\n"
            "B.PRN  q2     longerhost  f     yes     no    Ardtest Ctl Laser  1\n");
  run = Run("list -1");
  EXPECT_EQ(run.exitcode, 0u);
  EXPECT_EQ(run.out,
            "A.PRN\tlp\thost\tl\tno\tyes\t-\t2\n"
            "B.PRN\tq2\tlongerhost\tf\tyes\tno\tArdtest Ctl Laser\t1\n");
}

// What the uninstaller calls: the queues' ports and their printers go; the
// setup file, the spool directory and pending jobs stay, and so do printers on
// other ports.
TEST_F(TolvanectlCases, CleanupRemovesPortsAndPrintersOnly) {
  WriteSetup("lp h A.PRN l\nlp h B.PRN l\n");
  ASSERT_EQ(Run("connect A.PRN \"Ardtest Ctl Laser\"").exitcode, 0u);
  ASSERT_EQ(Run("connect A.PRN \"Ardtest Ctl Office\"").exitcode, 0u);
  MakePort(SpoolPath("B.PRN").c_str());
  WriteFile(SpoolPath("TOLVANE.SPL"), "A.PRN 1 1\nLP000001\n");
  WriteFile(SpoolPath("LP000001"), "pending job");
  const ToolRun run = Run("cleanup");
  EXPECT_EQ(run.exitcode, 0u) << run.err;
  EXPECT_TRUE(Contains(run.out, "printer Ardtest Ctl Laser removed\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "printer Ardtest Ctl Office removed\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, Expand("port {DIR}A.PRN removed\nport {DIR}B.PRN removed\n")))
      << run.out;
  EXPECT_EQ(PortOf(kLaser), "");
  EXPECT_EQ(PortOf(kOffice), "");
  EXPECT_FALSE(HasPortOf("A.PRN"));
  EXPECT_FALSE(HasPortOf("B.PRN"));
  EXPECT_EQ(PortOf(kTaken), SpoolPath("OTHER.PRN"));
  EXPECT_EQ(ReadSetup(), "lp h A.PRN l\nlp h B.PRN l\n");
  EXPECT_EQ(ReadFile(SpoolPath("LP000001")), "pending job");
  EXPECT_TRUE(Exists(SpoolPath("TOLVANE.SPL")));
  // Run again, it finds nothing to remove and still succeeds.
  const ToolRun again = Run("cleanup");
  EXPECT_EQ(again.exitcode, 0u);
  EXPECT_EQ(again.out, "");
}

// check against the real LPD server of the run and hosts where nothing answers.
struct CheckCase {
  std::string setup;
  bool printer;          // kLaser prints into A.PRN's port
  bool user;             // a user name is set
  DWORD exitcode;
  std::vector<std::string> lines;  // lines of stdout, each in full
};

TEST_F(TolvanectlCases, CheckNamesEachProblemWithItsFix) {
  const char *lpd = std::getenv("ARDENVALE_LPD_HOST");
  if (lpd == nullptr) GTEST_SKIP() << "no real LPD server in this run";
  const std::string server = lpd;
  const std::string ok = "ok: the spool directory {DIR} exists and is writable";
  const std::string versions =
      "ok: VORN.DLL 1.0.0.255 and QUENTARO.DLL 1.0.0.255 are of one release";
  const CheckCase cases[] = {
      {"lp " + server + " A.PRN l\n", true, true, 0,
       {ok, "ok: {DIR}QUEUES.QS defines 1 queue(s)",
        "ok: the queue for A.PRN has its port {DIR}A.PRN and the printer Ardtest Ctl Laser",
        "ok: the user name for print jobs is alice",
        "ok: the print server " + server + " (" + server + ") answers on port 515", versions}},
      // Nothing listens on this loopback address.
      {"lp 127.0.5.1 A.PRN l\n", true, true, kRefused,
       {"problem: nothing listens on port 515 of 127.0.5.1 (127.0.5.1) (error 10061): start its "
        "LPD server, or correct the host name",
        "1 problem(s) found"}},
      {"lp nosuchhost.invalid A.PRN l\n", true, true, kRefused,
       {"problem: the print server nosuchhost.invalid is not known (\"Host not found\"): correct "
        "the host name, or enter it in the hosts file"}},
      {"lp " + server + " A.PRN l\n\nonlyqueue\nq h\n", false, false, kRefused,
       {"problem: {DIR}QUEUES.QS line 2 is ignored, it is empty: write it as QUEUE HOST FILE "
        "[OPTIONS] or delete it",
        "problem: {DIR}QUEUES.QS line 3 is ignored, it has no host name: write it as QUEUE HOST "
        "FILE [OPTIONS] or delete it",
        "problem: {DIR}QUEUES.QS line 4 is ignored, it has no local spool file name: write it as "
        "QUEUE HOST FILE [OPTIONS] or delete it",
        "problem: the port {DIR}A.PRN of the queue for A.PRN is missing in WIN.INI [ports]: start "
        "the spooler once, it enters its ports",
        "problem: no printer prints into the queue for A.PRN: connect one with tolvanectl "
        "connect A.PRN PRINTER",
        "problem: no user name is set, so the print server refuses every job (\"Could not find "
        "out user name.\"): set user= in WIN.INI [Quentaro] (tolvanectl add sets the login "
        "name)",
        "6 problem(s) found"}},
      {"-", false, true, kRefused,
       {"problem: the queue setup file {DIR}QUEUES.QS cannot be read (No such file or "
        "directory): add a queue with tolvanectl add, or correct WIN.INI [TOLVANE] INI-File"}},
      {"lp h A.PRN l\nlp h A.PRN f\n", false, true, kRefused,
       {"problem: {DIR}QUEUES.QS has more than one queue for A.PRN: only the first gets the "
        "printed files; delete the others"}},
  };
  for (const CheckCase &c : cases) {
    SCOPED_TRACE(c.setup);
    WriteSetup(c.setup);
    if (c.printer) {
      MakePort(SpoolPath("A.PRN").c_str());
      ASSERT_EQ(0u, AddPortPrinter(kLaser, SpoolPath("A.PRN").c_str(), kWinePostScriptDriver));
    }
    if (c.user)
      quentaro_.Set("user", "alice");
    else
      quentaro_.Clear();
    const ToolRun run = Run("check -t 3");
    EXPECT_EQ(run.exitcode, c.exitcode) << run.out;
    for (const std::string &line : c.lines)
      EXPECT_TRUE(Contains("\n" + run.out, "\n" + Expand(line) + "\n")) << line << "\n" << run.out;
    EXPECT_EQ(run.err, "");
    if (!PortOf(kLaser).empty()) RemovePrinter(kLaser);
    ports_.Clear();
  }
}

TEST_F(TolvanectlCases, CheckFindsAMissingSpoolDirectory) {
  tolvane_.Set("SpoolDir", "C:\\ARDTEST\\NO SUCH DIRECTORY\\");
  WriteSetup("lp h A.PRN l\n");
  const ToolRun run = Run("check -t 1");
  EXPECT_EQ(run.exitcode, kRefused);
  EXPECT_TRUE(Contains(run.out, "problem: the spool directory C:\\ARDTEST\\NO SUCH DIRECTORY\\ "
                                "does not exist: create it, or choose another in the spooler "
                                "(Setup > Spool-Directory...)\n"))
      << run.out;
}

}  // namespace
