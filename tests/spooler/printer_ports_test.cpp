// File ports in WIN.INI [ports], the printers connected to them as [Devices]
// lists them (real Wine printers and hand-written entries), the default-printer
// queue, and ports that would not fit their 79 characters.
#include <cstring>
#include <string>

#include "dialog_answerer.h"
#include "ini_fixture.h"
#include "spooler_fixture.h"
#include "wine_printer.h"

namespace {

class PrinterPortsTest : public SpoolerTest {
protected:
  ScopedIniSection ports_{"ports"};
  ScopedProfileKey device_{"windows", "device"};

  bool HasPort(const std::string &port) const { return ports_.Has(port.c_str()); }
};

TEST_F(PrinterPortsTest, AddingAndDeletingQueuesEnterAndRemoveTheirPorts) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("raw", "server2", "RAW.PRN")));
  EXPECT_TRUE(HasPort(SpoolPath("LASER.PRN")));
  EXPECT_EQ("", ports_.Get(SpoolPath("LASER.PRN").c_str()));
  EXPECT_TRUE(HasPort(SpoolPath("RAW.PRN")));

  DialogAnswerer answerer;
  ASSERT_EQ(1, DeleteQueue(0));  // LASER.PRN sorts first
  EXPECT_FALSE(HasPort(SpoolPath("LASER.PRN")));
  EXPECT_TRUE(HasPort(SpoolPath("RAW.PRN")));
  EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(PrinterPortsTest, ARealPrinterOnTheQueuesPortIsItsConnection) {
  std::string port = SpoolPath("LASER.PRN");
  ScopedWinePrinter printer("Ardenvale Laser", port.c_str());
  ASSERT_TRUE(printer.ok());

  char model[30] = "old", driver[13] = "old";
  EXPECT_EQ(1, GetConnectedPrinter(port.c_str(), model, sizeof model, driver, sizeof driver));
  EXPECT_STREQ("Ardenvale Laser", model);
  EXPECT_STREQ(kWinePostScriptDriverFile, driver);
  // Letter case of the port does not count.
  std::string lower = port;
  for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(1, GetConnectedPrinter(lower.c_str(), nullptr, 0, nullptr, 0));
  EXPECT_EQ(0, GetConnectedPrinter(SpoolPath("OTHER.PRN").c_str(), model, sizeof model, driver,
                                   sizeof driver));
  EXPECT_STREQ("", model);
  EXPECT_STREQ("", driver);

  ASSERT_EQ(1, CreateQueue(Queue("other", "server1", "OTHER.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "laser.prn")));
  EXPECT_STREQ("Ardenvale Laser", queues[0].winprinter);
  EXPECT_STREQ(kWinePostScriptDriverFile, queues[0].windriver);
  EXPECT_STREQ("", queues[1].winprinter);
  EXPECT_STREQ("", queues[1].windriver);

  // What the printer prints lands in the queue's port file.
  ASSERT_TRUE(printer.PrintPage("Hello from a Windows program"));
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExA(port.c_str(), GetFileExInfoStandard, &data));
  EXPECT_GT(data.nFileSizeLow, 0u);
}

TEST_F(PrinterPortsTest, DeletingAQueueWhosePortAPrinterUsesKeepsThePortAndSaysSo) {
  std::string port = SpoolPath("LASER.PRN");
  ScopedWinePrinter printer("Ardenvale Kept", port.c_str());
  ASSERT_TRUE(printer.ok());
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  queuelistchanged = 0;

  DialogAnswerer answerer;
  ASSERT_EQ(1, DeleteQueue(0));
  EXPECT_EQ(0, queuenum);
  EXPECT_EQ(1, queuelistchanged);
  EXPECT_TRUE(HasPort(port));
  ASSERT_EQ(1u, answerer.seen().size());
  const SeenDialog &box = answerer.seen()[0];
  EXPECT_EQ("Ardenvale", box.caption);
  EXPECT_EQ("There is still a printer connected to port " + port +
                ". The port is not deleted, but output to this printer will no longer be "
                "spooled over the net.",
            box.text);
  EXPECT_EQ(hwnd, box.owner);
  ASSERT_EQ(1u, box.buttons.size());
  EXPECT_TRUE(box.HasButton(IDOK));
}

TEST_F(PrinterPortsTest, PrinterEntriesAreReadFieldByField) {
  ScopedIniSection devices("Devices");
  struct Case {
    const char *entries[2][2];
    short connected;
    const char *model;
    const char *driver;
  } cases[] = {
      {{{"Laser", "HPPCL,C:\\SPOOL\\LASER.PRN"}}, 1, "Laser", "HPPCL"},
      {{{"Laser", "HPPCL,LPT1:,C:\\SPOOL\\LASER.PRN"}}, 1, "Laser", "HPPCL"},
      {{{"Laser", "HPPCL, C:\\SPOOL\\LASER.PRN"}}, 0, "", ""},  // the blank is part of the field
      {{{"Laser", "HPPCL"}}, 0, "", ""},
      {{{"First", "PSCRIPT,C:\\SPOOL\\LASER.PRN"}, {"Second", "HPPCL,C:\\SPOOL\\LASER.PRN"}},
       1, "First", "PSCRIPT"},
  };
  for (const Case &c : cases) {
    devices.Clear();
    for (const auto &entry : c.entries)
      if (entry[0] != nullptr) devices.Set(entry[0], entry[1]);
    char model[30] = "x", driver[13] = "x";
    EXPECT_EQ(c.connected, GetConnectedPrinter("c:\\spool\\laser.prn", model, sizeof model,
                                               driver, sizeof driver))
        << c.entries[0][1];
    EXPECT_STREQ(c.model, model);
    EXPECT_STREQ(c.driver, driver);
  }

  // A port field is compared whole, never cut to the 79 characters of a port.
  std::string port79 = "C:\\" + std::string(72, 'P') + ".PRN";
  ASSERT_EQ(79u, port79.size());
  devices.Clear();
  devices.Set("Longer", ("HPPCL," + port79 + "X").c_str());
  EXPECT_EQ(0, GetConnectedPrinter(port79.c_str(), nullptr, 0, nullptr, 0));
  devices.Set("Longer", ("HPPCL," + port79).c_str());
  EXPECT_EQ(1, GetConnectedPrinter(port79.c_str(), nullptr, 0, nullptr, 0));

  // A key list that may have been cut, or an over-long entry, connects nothing.
  devices.Clear();
  devices.Set("Laser", "HPPCL,C:\\SPOOL\\LASER.PRN");
  for (int i = 0; i < 220; ++i)
    devices.Set(("Filler printer number " + std::to_string(i)).c_str(), "X,LPT1:");
  EXPECT_EQ(0, GetConnectedPrinter("C:\\SPOOL\\LASER.PRN", nullptr, 0, nullptr, 0));
  devices.Clear();
  devices.Set("Laser", ("HPPCL,C:\\SPOOL\\LASER.PRN," + std::string(1990, 'P')).c_str());
  EXPECT_EQ(0, GetConnectedPrinter("C:\\SPOOL\\LASER.PRN", nullptr, 0, nullptr, 0));
  devices.Set("Laser", ("HPPCL,C:\\SPOOL\\LASER.PRN," + std::string(1900, 'P')).c_str());
  EXPECT_EQ(1, GetConnectedPrinter("C:\\SPOOL\\LASER.PRN", nullptr, 0, nullptr, 0));
}

TEST_F(PrinterPortsTest, TheDefaultPrinterMarksItsQueue) {
  std::string port = SpoolPath("LASER.PRN");
  // A name longer than the record holds: both sides are cut alike and still match.
  const char *longname = "Ardenvale Default Printer With A Long Name";
  ScopedWinePrinter printer(longname, port.c_str());
  ASSERT_TRUE(printer.ok());
  ASSERT_EQ(1, CreateQueue(Queue("a", "server1", "A.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  EXPECT_EQ(std::string(longname, 29), queues[1].winprinter);

  ASSERT_TRUE(printer.MakeDefault());
  CheckDefaultPrinter();
  EXPECT_EQ(1, defaultprinter);

  // The printer name must match in its letter case; driver and port need not.
  std::string lowerprinter = "ardenvale default printer with a long name,WINEPS.DRV," + port;
  device_.Set(lowerprinter.c_str());
  CheckDefaultPrinter();
  EXPECT_EQ(-1, defaultprinter);
  std::string other = std::string(longname) + ",,,WINEPS.DRV,,";
  for (char &c : port) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  device_.Set((other + port).c_str());
  CheckDefaultPrinter();
  EXPECT_EQ(1, defaultprinter);
  device_.Set(nullptr);
  CheckDefaultPrinter();
  EXPECT_EQ(-1, defaultprinter);
}

TEST_F(PrinterPortsTest, AllConnectionsFollowWhatDevicesSays) {
  ASSERT_EQ(1, CreateQueue(Queue("a", "server1", "A.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("b", "server1", "B.PRN")));
  EXPECT_STREQ("", queues[1].winprinter);
  ScopedWinePrinter printer("Ardenvale B", SpoolPath("B.PRN").c_str());
  ASSERT_TRUE(printer.ok());
  ASSERT_TRUE(printer.MakeDefault());
  GetAllQueueConnections();
  EXPECT_STREQ("", queues[0].winprinter);
  EXPECT_STREQ("Ardenvale B", queues[1].winprinter);
  EXPECT_EQ(1, defaultprinter);
}

TEST_F(PrinterPortsTest, PortsMoveWithTheSpoolDirectory) {
  ASSERT_EQ(1, CreateQueue(Queue("a", "server1", "A.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("b", "server1", "B.PRN")));
  std::string olddir = ws_spooldir;
  RemovePorts();
  strcpy(ws_spooldir, "D:\\Q\\");
  MakeNeededPorts();
  EXPECT_FALSE(HasPort(olddir + "A.PRN"));
  EXPECT_FALSE(HasPort(olddir + "B.PRN"));
  EXPECT_TRUE(HasPort("D:\\Q\\A.PRN"));
  EXPECT_TRUE(HasPort("D:\\Q\\B.PRN"));
}

TEST_F(PrinterPortsTest, APortNameTooLongIsNeverWrittenComparedOrDeletedCut) {
  ScopedIniSection devices("Devices");
  // 70 characters of directory and a 12-character name: 82 in all.
  std::string dir = "C:\\" + std::string(66, 'D') + "\\";
  ASSERT_EQ(70u, dir.size());
  strcpy(ws_spooldir, dir.c_str());
  std::string cut = (dir + "LONGNAME.PRN").substr(0, 79);
  devices.Set("Cut", ("HPPCL," + cut).c_str());
  ports_.Set(cut.c_str(), "");
  device_.Set(("Cut,HPPCL," + cut).c_str());

  DialogAnswerer answerer;
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LONGNAME.PRN")));
  ASSERT_EQ(1u, answerer.seen().size());
  EXPECT_EQ("The spool directory " + dir +
                " and the local spool file name LONGNAME.PRN together are longer than 79 "
                "characters. The queue lp on server1 gets no port, so no printer can print into it.",
            answerer.seen()[0].text);
  EXPECT_EQ("Ardenvale", answerer.seen()[0].caption);
  EXPECT_EQ(IDI_WARNING, answerer.seen()[0].icon);
  EXPECT_STREQ("", queues[0].winprinter);
  CheckDefaultPrinter();
  EXPECT_EQ(-1, defaultprinter);

  ASSERT_EQ(1, DeleteQueue(0));
  EXPECT_TRUE(ports_.Has(cut.c_str()));  // someone else's port, untouched
  EXPECT_EQ(1u, answerer.seen().size());
}

}  // namespace
