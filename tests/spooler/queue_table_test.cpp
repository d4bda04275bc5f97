// The queue table and the queue setup file: reading odd lines, sorting, growth,
// the queue being sent kept on its record, counters reset, saving and reading
// back, and a save that fails leaving the old file whole.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "dialog_answerer.h"
#include "ini_fixture.h"
#include "resource.h"
#include "spooler_fixture.h"

namespace {

class QueueTableTest : public SpoolerTest {
protected:
  ScopedIniSection ports_{"ports"};

  // Writes a setup file in the spool directory (bytes as given) and names it.
  std::string WriteSetupFile(const std::string &bytes, const char *name = "TEST.QS") {
    std::string path = SpoolPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    strcpy(ws_inifile, path.c_str());
    return path;
  }

  static std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The table as "qname host spoolfile type banner" lines.
  static std::string Table() {
    std::string t;
    for (SHORT i = 0; i < queuenum; ++i) {
      const qlist &q = queues[i];
      t += std::string(q.qname) + " " + q.host + " " + q.spoolfile + " " + q.type +
           (q.bannerpage ? " banner" : " nobanner") + "\n";
    }
    return t;
  }

  static int FilesIn(const std::string &dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &found);
    int n = 0;
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
  }
};

TEST_F(QueueTableTest, ReadingOddLinesGivesASortedTable) {
  std::string longqueue(25, 'q');
  WriteSetupFile(
      "zq zhost zz.prn\r\n"
      "\r\n"
      "   \t \n"
      "only two\n"
      "lp server1 LASER.PRN hl\n"
      "b1 hostb B.PRN lh\n"
      "b2 hostb b.prn fo\n" +
      longqueue + " hostq Q.PRN x\n"
      "\"my queue\" \"host x\" \"c.prn\" h\n"
      "a a A.PRN");  // the last line has no line end
  DialogAnswerer answerer;
  queuelistchanged = 1;
  ASSERT_EQ(0, LoadQueueSetup());
  EXPECT_TRUE(answerer.seen().empty());
  EXPECT_EQ(0, queuelistchanged);
  EXPECT_EQ("a a A.PRN f banner\n"
            "b1 hostb B.PRN l nobanner\n"
            "b2 hostb B.PRN o banner\n"
            "my queue host x C.PRN f nobanner\n"
            "lp server1 LASER.PRN l nobanner\n" +
                longqueue.substr(0, 19) + " hostq Q.PRN f banner\n"
                "zq zhost ZZ.PRN f banner\n",
            Table());
  for (SHORT i = 0; i < queuenum; ++i) {
    EXPECT_EQ(1, queues[i].enabled);
    EXPECT_EQ(0, queues[i].filestospool + queues[i].tries + queues[i].spoolsuccess);
  }
  EXPECT_TRUE(ports_.Has(SpoolPath("LASER.PRN").c_str()));
  // The window follows the table; reload commands stay usable, the transfer ones not.
  EXPECT_EQ(7, queueboxheight);
  EXPECT_EQ(0, selectedqueue);
  EXPECT_TRUE(GetMenuState(mainhmenu, IDM_KILLLPRTASK, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(mainhmenu, IDM_DELETEALLFILES, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(QueueTableTest, OverLongWordsAreCutAndLongLinesSplit) {
  std::string host(90, 'h'), name(85, 'n');
  // 999 characters are read at a time; the rest is a line of its own.
  std::string filler(999 - 14, 'x');
  WriteSetupFile("lp " + host + " " + name + "\n" + "q1 h1 ONE.PRN " + filler + " q2 h2 TWO.PRN l\n");
  DialogAnswerer answerer;  // the long name leaves no room for a port
  ASSERT_EQ(0, LoadQueueSetup());
  ASSERT_EQ(1u, answerer.seen().size());
  EXPECT_NE(std::string::npos, answerer.seen()[0].text.find("gets no port"));
  ASSERT_EQ(3, queuenum);
  EXPECT_EQ(std::string(79, 'N'), queues[0].spoolfile);
  EXPECT_EQ(std::string(79, 'h'), queues[0].host);
  EXPECT_EQ("q1 h1 ONE.PRN f banner\nq2 h2 TWO.PRN l banner\n",
            Table().substr(Table().find("q1")));
}

TEST_F(QueueTableTest, AMissingFileLeavesAnEmptyTableAndSaysSo) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  strcpy(ws_inifile, SpoolPath("NONE.QS").c_str());
  queuelistchanged = 1;
  DialogAnswerer answerer;
  EXPECT_EQ(-1, LoadQueueSetup());
  EXPECT_EQ(0, queuenum);
  EXPECT_EQ(0, queuelistchanged);
  ASSERT_EQ(1u, answerer.seen().size());
  EXPECT_EQ("Cannot open queue setup file " + SpoolPath("NONE.QS") + ". Please check.",
            answerer.seen()[0].text);
  EXPECT_EQ("Ardenvale", answerer.seen()[0].caption);
  EXPECT_EQ(IDI_ERROR, answerer.seen()[0].icon);
  EXPECT_EQ(hwnd, answerer.seen()[0].owner);
  EXPECT_EQ(0, queueboxheight);
}

TEST_F(QueueTableTest, AFileQueuedInsideTheReadingsBoxKeepsDeleteAllEnabled) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  strcpy(ws_inifile, SpoolPath("NONE.QS").c_str());
  SHORT pendinginbox = 0;
  DialogAnswerer answerer;
  answerer.Then([&](const SeenDialog &box) {
    // A job printed while the box is open is taken over by a scan.
    std::ofstream(SpoolPath("LASER.PRN"), std::ios::binary) << "printed meanwhile";
    SendMessageA(hwnd, WM_SCANSPOOL, 0, 0);
    pendinginbox = totalfilestospool;
    DialogAnswerer::Click(box.hwnd, IDOK);
  });
  // The table holds the file's list now: it is not replaced.
  EXPECT_EQ(kQueueSetupRefused, LoadQueueSetup());
  ASSERT_EQ(1, pendinginbox);
  EXPECT_EQ(1, queuenum);
  EXPECT_EQ(1, queues[0].filestospool);
  EXPECT_EQ(0u, GetMenuState(mainhmenu, IDM_DELETEALLFILES, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(QueueTableTest, OptionsWords) {
  struct Case {
    const char *opts;
    char type;
    SHORT banner;
  } cases[] = {{"lh", 'l', 0}, {"hl", 'l', 0}, {"fo", 'o', 1}, {"x", 'f', 1}, {"", 'f', 1},
               {"c d", 'c', 1}, {"vh", 'v', 0}, {"tpgnrd", 'd', 1}};
  for (const Case &c : cases) {
    qlist q{};
    GetQueueOptions(&q, c.opts);
    EXPECT_EQ(c.type, q.type) << c.opts;
    EXPECT_EQ(c.banner, q.bannerpage) << c.opts;
  }
  EXPECT_STREQ("f", PutQueueOptions(Queue("a", "b", "C", 'f', 1)));
  EXPECT_STREQ("hl", PutQueueOptions(Queue("a", "b", "C", 'l', 0)));
  EXPECT_STREQ("h", PutQueueOptions(Queue("a", "b", "C", '\0', 0)));
  EXPECT_STREQ("", PutQueueOptions(Queue("a", "b", "C", '\0', 1)));
}

TEST_F(QueueTableTest, SavedTablesReadBackAsTheyWere) {
  std::string host79(79, 'H');
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN", 'l', 0)));
  ASSERT_EQ(1, CreateQueue(Queue("raw", host79.c_str(), "RAW.PRN", 'o', 1)));
  ASSERT_EQ(1, CreateQueue(Queue("none", "h", "ZERO.PRN", '\0', 1)));
  queues[0].spoolsuccess = 5;
  queues[0].enabled = 0;
  queuelistchanged = 1;
  std::string path = SpoolPath("SAVED.QS");
  ASSERT_EQ(1, SaveQueueSetup(path.c_str()));
  EXPECT_EQ(0, queuelistchanged);
  EXPECT_EQ("lp server1 LASER.PRN hl\r\nraw " + host79 + " RAW.PRN o\r\nnone h ZERO.PRN \r\n",
            ReadBytes(path));
  EXPECT_EQ(1, FilesIn(ws_spooldir));  // nothing left beside it

  strcpy(ws_inifile, path.c_str());
  ASSERT_EQ(0, LoadQueueSetup());
  EXPECT_EQ("lp server1 LASER.PRN l nobanner\nraw " + host79 +
                " RAW.PRN o banner\nnone h ZERO.PRN f banner\n",
            Table());
  EXPECT_EQ(0, queues[0].spoolsuccess);
  EXPECT_EQ(1, queues[0].enabled);
}

TEST_F(QueueTableTest, AFailedSaveSaysWhyAndLeavesTheOldFileWhole) {
  ASSERT_EQ(1, CreateQueue(Queue("lp", "server1", "LASER.PRN")));
  queuelistchanged = 1;
  DialogAnswerer answerer;
  std::string nodir = SpoolPath("NODIR\\X.QS");
  EXPECT_EQ(0, SaveQueueSetup(nodir.c_str()));
  ASSERT_EQ(1u, answerer.seen().size());
  std::string opening = "Open for file " + nodir + " failed: ";
  EXPECT_EQ(opening, answerer.seen()[0].text.substr(0, opening.size()));
  EXPECT_GT(answerer.seen()[0].text.size(), opening.size());  // the system's reason follows
  EXPECT_EQ(1, queuelistchanged);

  // A file that cannot be replaced keeps what it held, and no new file is left.
  std::string old = WriteSetupFile("old line one\r\nold line two\r\n", "OLD.QS");
  HANDLE reader = CreateFileA(old.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, reader);
  EXPECT_EQ(0, SaveQueueSetup(old.c_str()));
  CloseHandle(reader);
  ASSERT_EQ(2u, answerer.seen().size());
  std::string writing = "Could not write to file " + old + ": ";
  EXPECT_EQ(writing, answerer.seen()[1].text.substr(0, writing.size()));
  EXPECT_GT(answerer.seen()[1].text.size(), writing.size());
  EXPECT_EQ("old line one\r\nold line two\r\n", ReadBytes(old));
  EXPECT_EQ(1, FilesIn(ws_spooldir));
  EXPECT_EQ(1, queuelistchanged);
}

TEST_F(QueueTableTest, TheRoomDoublesFromEightAndNeverShrinks) {
  free(queues);  // as at program start
  queues = nullptr;
  MAXQUEUES = 0;
  char name[16];
  for (int i = 0; i < 9; ++i) {
    snprintf(name, sizeof name, "Q%d.PRN", 8 - i);
    ASSERT_EQ(1, CreateQueue(Queue("lp", "h", name)));
    EXPECT_EQ(i < 8 ? 8 : 16, MAXQUEUES) << i;
  }
  EXPECT_STREQ("Q0.PRN", queues[0].spoolfile);
  EXPECT_STREQ("Q8.PRN", queues[8].spoolfile);
  DeleteQueue(0);
  EXPECT_EQ(16, MAXQUEUES);
  WriteSetupFile("lp h A.PRN\n");
  ASSERT_EQ(0, LoadQueueSetup());
  EXPECT_EQ(1, queuenum);
  EXPECT_EQ(16, MAXQUEUES);
}

TEST_F(QueueTableTest, OrderByNameIgnoringCaseAndEqualNamesInArrivalOrder) {
  for (const char *name : {"b.prn", "A.PRN", "_X.PRN", "a.prn", "\xe4.PRN", "B.PRN"})
    ASSERT_EQ(1, CreateQueue(Queue(name, "h", name)));
  // '_' (0x5F) sorts after the letters once they are upper case; 0xE4 last.
  EXPECT_EQ("A.PRN h A.PRN f banner\na.prn h a.prn f banner\nb.prn h b.prn f banner\n"
            "B.PRN h B.PRN f banner\n_X.PRN h _X.PRN f banner\n\xe4.PRN h \xe4.PRN f banner\n",
            Table());
}

TEST_F(QueueTableTest, TheQueueBeingSentStaysOnItsRecord) {
  ASSERT_EQ(1, CreateQueue(Queue("b", "h", "B.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("d", "h", "D.PRN")));
  BeginTransfer(1, nullptr);  // D.PRN
  ASSERT_EQ(1, CreateQueue(Queue("a", "h", "A.PRN")));
  EXPECT_EQ(2, TransferQueue());
  ASSERT_EQ(1, CreateQueue(Queue("e", "h", "E.PRN")));
  EXPECT_EQ(2, TransferQueue());
  ASSERT_EQ(1, DeleteQueue(0));
  EXPECT_EQ(1, TransferQueue());
  ASSERT_EQ(1, DeleteQueue(2));
  EXPECT_EQ(1, TransferQueue());
  EXPECT_STREQ("D.PRN", queues[TransferQueue()].spoolfile);
  EndTransfer();
}

TEST_F(QueueTableTest, DeletingAQueueDeletesItsPendingFiles) {
  ASSERT_EQ(1, CreateQueue(Queue("a", "h", "A.PRN")));
  ASSERT_EQ(1, CreateQueue(Queue("b", "h", "B.PRN")));
  queues[0].enabled = 0;  // nothing is sent meanwhile
  for (const char *name : {"LP1.TMP", "LP2.TMP"}) {
    std::ofstream(SpoolPath(name)) << "data";
    ASSERT_EQ(0, EnqueueSpoolFile(0, name));
  }
  ASSERT_EQ(2, queues[0].filestospool);
  queuelistchanged = 0;
  ASSERT_EQ(1, DeleteQueue(0));
  EXPECT_EQ(1, queuenum);
  EXPECT_STREQ("B.PRN", queues[0].spoolfile);
  EXPECT_EQ(1, queuelistchanged);
  EXPECT_EQ(0, totalfilestospool);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(SpoolPath("LP1.TMP").c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(SpoolPath("LP2.TMP").c_str()));
}

TEST_F(QueueTableTest, ResettingClearsCountersAndKeepsTriesOfBusyQueues) {
  for (const char *name : {"A.PRN", "B.PRN", "C.PRN"}) ASSERT_EQ(1, CreateQueue(Queue("q", "h", name)));
  for (SHORT i = 0; i < 3; ++i) {
    queues[i].spoolsuccess = 7;
    queues[i].spoolfail = 2;
    queues[i].tries = 3;
  }
  queues[1].filestospool = 1;  // pending files keep their tries
  BeginTransfer(2, nullptr);  // so does the queue being sent
  ResetQueue(-4, 100);
  for (SHORT i = 0; i < 3; ++i) {
    EXPECT_EQ(0, queues[i].spoolsuccess);
    EXPECT_EQ(0, queues[i].spoolfail);
  }
  EXPECT_EQ(0, queues[0].tries);
  EXPECT_EQ(3, queues[1].tries);
  EXPECT_EQ(3, queues[2].tries);
  queues[1].filestospool = 0;
  EndTransfer();

  queues[0].spoolsuccess = 4;
  queues[2].spoolsuccess = 4;
  ResetQueue(2, 2);
  EXPECT_EQ(4, queues[0].spoolsuccess);
  EXPECT_EQ(0, queues[2].spoolsuccess);
}

}  // namespace
