#include "wine_printer.h"

#include <windows.h>
#include <winspool.h>

namespace {

std::string DefaultDevice() {
  char device[512];
  GetProfileStringA("windows", "device", "", device, sizeof device);
  return device;
}

}  // namespace

ScopedWinePrinter::ScopedWinePrinter(const char *name, const char *port) : name_(name) {
  added_ = InstallWinePostScriptDriver() && AddPortPrinter(name, port, kWinePostScriptDriver) == 0;
}

ScopedWinePrinter::~ScopedWinePrinter() {
  if (!added_) return;
  RemovePrinter(name_.c_str());
  if (madedefault_) WriteProfileStringA("windows", "device", olddevice_.c_str());
}

bool ScopedWinePrinter::MakeDefault() {
  if (!added_) return false;
  if (!madedefault_) olddevice_ = DefaultDevice();
  madedefault_ = true;
  return SetDefaultPrinterA(name_.c_str()) != 0;
}

bool ScopedWinePrinter::PrintPage(const char *text) const {
  return PrintTextPage(name_.c_str(), "Ardenvale test page", text);
}
