// Windows printers on file ports, as the control tool makes them for the
// spooler's queues: the default PostScript driver (under Wine, Wine's own with a
// small PPD of ours, installed once per prefix), adding and removing a printer,
// printing a page through one, and telling running programs of the change.
#pragma once

#include <windows.h>

// The driver a printer gets when none is named: a PostScript driver the system
// has. Null when there is none (a message says why it was not installed).
const char *DefaultPrinterDriver();
// Whether a printer driver of this name is installed.
bool PrinterDriverInstalled(const char *driver);
// Installs Wine's PostScript driver unless the prefix has it already. false
// when it cannot be installed (or this is not Wine).
bool InstallWinePostScriptDriver();

// Adds the printer name with driver on port (a file path). 0 or the system's
// error code (ERROR_PRINTER_ALREADY_EXISTS, ERROR_UNKNOWN_PRINTER_DRIVER, ...).
DWORD AddPortPrinter(const char *name, const char *port, const char *driver);
// Removes the printer name. 0 or the system's error code.
DWORD RemovePrinter(const char *name);
// The port (room portsize) of the printer name; false when there is no such
// printer.
bool PrinterPort(const char *name, char *port, size_t portsize);
// Prints one page with text on it through GDI, as an application does; true
// when the job was ended without an error.
bool PrintTextPage(const char *printer, const char *document, const char *text);
// Tells every top-level window that the printers changed, as the system's own
// printer setup does (WM_WININICHANGE for [Devices]).
void AnnouncePrinterChange();

// The driver name under which [Devices] lists printers of Wine's PostScript
// driver, and the driver's name.
extern const char kWinePostScriptDriverFile[];
extern const char kWinePostScriptDriver[];
