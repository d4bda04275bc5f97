// Real Windows printers for the tests: the product's printer setup (Wine's
// PostScript driver, printers on file ports), and a printer that a test owns for
// its scope. WIN.INI [Devices] then lists it as the spooler reads it, and
// printing on one writes a real print job into its port file.
#pragma once

#include <string>

#include "printer_setup.h"

// A printer with Wine's PostScript driver on the port port (a file path), added
// when made and deleted when it goes out of scope. As default printer it puts
// the previous [windows] device back when it goes.
class ScopedWinePrinter {
public:
  ScopedWinePrinter(const char *name, const char *port);
  ~ScopedWinePrinter();
  ScopedWinePrinter(const ScopedWinePrinter &) = delete;
  ScopedWinePrinter &operator=(const ScopedWinePrinter &) = delete;

  bool ok() const { return added_; }
  const std::string &name() const { return name_; }

  // Makes it the Windows default printer ([windows] device).
  bool MakeDefault();
  // Prints one page with text on it through GDI, as an application does; true
  // when the job was ended without an error.
  bool PrintPage(const char *text) const;

private:
  std::string name_;
  bool added_ = false;
  bool madedefault_ = false;
  std::string olddevice_;
};
