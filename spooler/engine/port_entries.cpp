// The queues' file ports in WIN.INI [ports] and the Windows printer that
// [Devices] lists on a port: what both the spooler and the control tool look up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"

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

}  // namespace

bool FormPortName(const char *spoolfile, char *port) {
  int length = snprintf(port, kPortRoom, "%s%s", ws_spooldir, spoolfile);
  if (length >= 0 && static_cast<size_t>(length) < kPortRoom) return true;
  port[0] = '\0';
  return false;
}

void MakePort(const char *port) { WriteProfileStringA(kPorts, port, ""); }

void DeletePort(const char *port) { WriteProfileStringA(kPorts, port, nullptr); }

bool HasPort(const char *port) {
  char value[2];
  return GetProfileStringA(kPorts, port, "\x01", value, sizeof value) == 0 || value[0] != '\x01';
}

SHORT FindPortPrinter(const char *port, char *model, SHORT modelsize, char *driver,
                      SHORT driversize) {
  char *keys = static_cast<char *>(malloc(kKeyListRoom));
  char *value = static_cast<char *>(malloc(kEntryRoom));
  if (keys == nullptr || value == nullptr) {
    free(keys);
    free(value);
    return -1;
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
