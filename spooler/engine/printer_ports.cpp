// The queues' file ports in WIN.INI [ports], the Windows printers connected to
// them ([Devices]) and the queue behind the Windows default printer ([windows]).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui.h"

SHORT defaultprinter = -1;

namespace {

constexpr const char kPorts[] = "ports";
constexpr const char kDevices[] = "Devices";
constexpr DWORD kKeyListRoom = 4000;
constexpr DWORD kEntryRoom = 2000;

// Whether a comma-separated port field of a printer entry is port. A field is
// compared whole: one longer than a port can hold names another file.
bool SamePort(const char *field, size_t length, const char *port) {
  if (length != strlen(port)) return false;
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, field, static_cast<int>(length), port,
                        static_cast<int>(length)) == CSTR_EQUAL;
}

// Looks for port among the ports of a [Devices] value "driver,port,port,...";
// the driver name goes into driver (room driversize) either way.
bool EntryListsPort(const char *value, const char *port, char *driver, SHORT driversize) {
  const char *comma = strchr(value, ',');
  size_t driverlength = comma ? static_cast<size_t>(comma - value) : strlen(value);
  if (driversize > 0) strcut(driver, driversize, value, driverlength);
  while (comma != nullptr) {
    const char *field = comma + 1;
    comma = strchr(field, ',');
    size_t length = comma ? static_cast<size_t>(comma - field) : strlen(field);
    if (SamePort(field, length, port)) return true;
  }
  return false;
}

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

bool FormPortName(const char *spoolfile, char *port) {
  int length = snprintf(port, kPortRoom, "%s%s", ws_spooldir, spoolfile);
  if (length >= 0 && static_cast<size_t>(length) < kPortRoom) return true;
  port[0] = '\0';
  return false;
}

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

void MakePort(const char *port) { WriteProfileStringA(kPorts, port, ""); }

void DeletePort(const char *port) { WriteProfileStringA(kPorts, port, nullptr); }

void RemovePorts() {
  char port[kPortRoom];
  for (SHORT i = 0; i < queuenum; ++i)
    if (FormPortName(queues[i].spoolfile, port)) DeletePort(port);
}

void MakeNeededPorts() {
  for (SHORT i = 0; i < queuenum; ++i) MakeQueuePort(i);
}

SHORT GetConnectedPrinter(const char *port, char *model, SHORT modelsize, char *driver,
                          SHORT driversize) {
  char *keys = static_cast<char *>(malloc(kKeyListRoom));
  char *value = static_cast<char *>(malloc(kEntryRoom));
  if (keys == nullptr || value == nullptr) {
    free(keys);
    free(value);
    // Without the lookup the port counts as connected, so nothing deletes it.
    SpoolerMessage(GetActiveWindow(), MB_OK | MB_ICONEXCLAMATION, "Cannot allocate buffer!");
    return 1;
  }
  SHORT found = 0;
  // A key list that may have been cut leaves every port unconnected.
  if (GetProfileStringA(kDevices, nullptr, "", keys, kKeyListRoom) < kKeyListRoom - 2) {
    for (const char *key = keys; *key != '\0' && !found; key += strlen(key) + 1) {
      if (model != nullptr && modelsize > 0) strcut(model, modelsize, key, strlen(key));
      if (GetProfileStringA(kDevices, key, "", value, kEntryRoom) >= kEntryRoom - 2) continue;
      found = EntryListsPort(value, port, driver, driver != nullptr ? driversize : 0);
    }
  }
  if (!found) {
    if (model != nullptr && modelsize > 0) model[0] = '\0';
    if (driver != nullptr && driversize > 0) driver[0] = '\0';
  }
  free(keys);
  free(value);
  return found;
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
    DisplayQueueData(0, static_cast<SHORT>(queuenum - 1));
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
  if (old != -1) DisplayQueueData(old, old);
  if (found != -1) DisplayQueueData(found, found);
}
