// The queues' file ports in WIN.INI [ports], the Windows printers connected to
// them ([Devices]) and the queue behind the Windows default printer ([windows]).
#include <cstring>
#include <string>

#include "engine.h"

SHORT defaultprinter = -1;

namespace {

// The next field of a "name,driver,port" text; runs of commas count as one.
const char *NextField(const char *text, char *field, size_t room) {
  while (*text == ',') ++text;
  size_t length = strcspn(text, ",");
  strcut(field, room, text, length);
  return text + length;
}

bool EqualIgnoringCase(const char *a, const char *b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

}  // namespace

void MakeQueuePort(SHORT qnum) {
  const qlist &q = queues[qnum];
  char port[kPortRoom];
  if (FormPortName(q.spoolfile, port)) {
    MakePort(port);
    return;
  }
  SpoolerMessage(hwnd, MB_OK | MB_ICONEXCLAMATION,
                 "The spool directory %s and the local spool file name %s together are longer "
                 "than 79 characters. The queue %s on %s gets no port, so no printer can print "
                 "into it.",
                 ws_spooldir, q.spoolfile, q.qname, q.host);
}

void RemovePorts() {
  char port[kPortRoom];
  for (SHORT i = 0; i < queuenum; ++i)
    if (FormPortName(queues[i].spoolfile, port)) DeletePort(port);
}

void MakeNeededPorts() {
  for (SHORT i = 0; i < queuenum; ++i) MakeQueuePort(i);
}

bool ChangeSpoolDirectory(const char *directory) {
  // Pending files are found by their names in the spool directory.
  if (RefuseWhileFilesInUse("the spool directory is not changed")) return false;
  RemovePorts();
  lstrcpynA(ws_spooldir, directory, sizeof ws_spooldir);
  WriteProfileStringA(kTolvaneSection, "SpoolDir", ws_spooldir);
  MakeNeededPorts();
  RefreshPortSlots();
  GetAllQueueConnections();
  return true;
}

SHORT GetConnectedPrinter(const char *port, char *model, SHORT modelsize, char *driver,
                          SHORT driversize) {
  SHORT found = FindPortPrinter(port, model, modelsize, driver, driversize);
  if (found >= 0) return found;
  // Without the lookup the port counts as connected, so nothing deletes it.
  SpoolerMessage(GetActiveWindow(), MB_OK | MB_ICONEXCLAMATION, "Cannot allocate buffer!");
  return 1;
}

void GetQueueConnection(SHORT fromq, SHORT toq) {
  if (toq > queuenum - 1) toq = static_cast<SHORT>(queuenum - 1);
  if (fromq < 0) fromq = 0;
  for (SHORT i = fromq; i <= toq; ++i) {
    qlist &q = queues[i];
    char port[kPortRoom];
    if (FormPortName(q.spoolfile, port)) {
      GetConnectedPrinter(port, q.winprinter, sizeof q.winprinter, q.windriver,
                          sizeof q.windriver);
    } else {
      q.winprinter[0] = q.windriver[0] = '\0';
    }
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
}

void GetAllQueueConnections() {
  if (queuenum > 0) {
    GetQueueConnection(0, static_cast<SHORT>(queuenum - 1));
    View().QueuesChanged(0, static_cast<SHORT>(queuenum - 1));
  }
  CheckDefaultPrinter();
}

void CheckDefaultPrinter() {
  char device[200];
  GetProfileStringA("windows", "device", ",,", device, sizeof device);
  // Cut as a queue's fields are, so that a long printer name still matches; a
  // port is never cut, so that a longer one matches no queue.
  char printer[30], driver[13], port[sizeof device];
  const char *rest = NextField(device, printer, sizeof printer);
  rest = NextField(rest, driver, sizeof driver);
  NextField(rest, port, sizeof port);

  SHORT found = -1;
  for (SHORT i = 0; i < queuenum && found < 0; ++i) {
    const qlist &q = queues[i];
    char queueport[kPortRoom];
    if (FormPortName(q.spoolfile, queueport) && EqualIgnoringCase(q.windriver, driver) &&
        EqualIgnoringCase(queueport, port) && strcmp(q.winprinter, printer) == 0)
      found = i;
  }
  if (found == defaultprinter) return;
  SHORT old = defaultprinter;
  defaultprinter = found;
  if (old != -1) View().QueuesChanged(old, old);
  if (found != -1) View().QueuesChanged(found, found);
}

namespace {

// [Devices] whole and the default printer: what printers are connected where.
std::string PrinterSetup() {
  std::string text(4096, '\0');
  DWORD length;
  while ((length = GetProfileSectionA("Devices", &text[0], static_cast<DWORD>(text.size()))) ==
         text.size() - 2)
    text.resize(text.size() * 2);
  text.resize(length);
  char device[200];
  GetProfileStringA("windows", "device", "", device, sizeof device);
  return text + '\n' + device;
}

}  // namespace

void RefreshChangedConnections() {
  // Not every system announces a printer that was added or removed, so the
  // timer looks; the lines are looked up again only when the setup changed.
  static std::string last;
  std::string now = PrinterSetup();
  if (now == last) return;
  last.swap(now);
  GetAllQueueConnections();
}
