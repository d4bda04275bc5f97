// A print job to the real LPD server (LPRng on 127.0.0.2, queue lp, which holds
// its jobs as files in the spool directory): the server takes the job, stores
// the data file byte for byte and the control file's fields in its ticket.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "fake_lpd.h"
#include "ini_fixture.h"
#include "lpr_test_util.h"
#include "request_window.h"
#include "vorn.h"

namespace {

std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A ticket (hfA...) is a text of key=value lines.
std::map<std::string, std::string> ReadTicket(const std::string &path) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(ReadWholeFile(path));
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The ticket of the job with this job name; its path goes to *path.
std::map<std::string, std::string> FindTicket(const std::string &spooldir,
                                              const std::string &jobname, std::string *path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((spooldir + "hfA*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::map<std::string, std::string> ticket;
  do {
    *path = spooldir + found.cFileName;
    ticket = ReadTicket(*path);
  } while (ticket["J"] != jobname && FindNextFileA(search, &found));
  FindClose(search);
  return ticket["J"] == jobname ? ticket : std::map<std::string, std::string>();
}

// The data file's name in the spool directory, from the ticket's list of data
// files (fields separated by 0x02): the name it was sent under.
std::string TransferName(const std::string &datafiles) {
  const std::string key = "dftransfername=";
  size_t at = datafiles.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return datafiles.substr(at, datafiles.find_first_of("\x01\x02", at) - at);
}

TEST(PrintJobLprng, ServerStoresTheJob) {
  RealServer server;
  if (!FindRealServer(&server)) GTEST_SKIP() << "no real LPD server in this run";
  WinsockSession winsock;
  ScopedIniSection quentaro("Quentaro");
  quentaro.Set("user", "alice");
  RequestWindow window;
  const std::string content = BinaryContent(70000);
  TestFile file("C:\\lprng_job.bin", content);
  const std::string jobname = "vorn-e2e-" + std::to_string(GetTickCount());

  LPRINFO info = PrintRequest(window.hwnd(), server.host, file.path());
  lstrcpynA(info.jobname, jobname.c_str(), sizeof info.jobname);
  lstrcpyA(info.prtitle, "Quarterly report");
  char servertext[300] = "";
  info.lperrstring = servertext;
  info.lperrstringsize = sizeof servertext;
  ASSERT_EQ(LPRSENDFILE(&info), 0u) << servertext;

  std::string ticketpath;
  std::map<std::string, std::string> ticket = FindTicket(server.spooldir, jobname, &ticketpath);
  ASSERT_FALSE(ticket.empty()) << "no ticket for " << jobname;
  const std::string datafile = server.spooldir + TransferName(ticket["hfdatafiles"]);
  EXPECT_EQ(TransferName(ticket["hfdatafiles"]).substr(0, 3), "dfA");
  EXPECT_EQ(ReadWholeFile(datafile), content);
  EXPECT_EQ(ticket["P"], "alice");
  EXPECT_EQ(ticket["H"], LocalHostName());
  EXPECT_EQ(ticket["T"], "Quarterly report");
  EXPECT_EQ(ticket["filenames"], "C:/lprng_job.bin");
  EXPECT_EQ(ticket["size"], std::to_string(content.size()));
  EXPECT_TRUE(DeleteFileA(datafile.c_str()));
  EXPECT_TRUE(DeleteFileA(ticketpath.c_str()));
}

}  // namespace
