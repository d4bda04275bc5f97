#include "printer_setup.h"

#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char kWinePostScriptDriverFile[] = "wineps.drv";
const char kWinePostScriptDriver[] = "Wine PostScript Driver";

namespace {

const char kEnvironment[] = "Windows x64";
// The PostScript driver that Windows itself brings.
const char kWindowsPostScriptDriver[] = "Microsoft PS Class Driver";

// The least a PostScript driver needs to know of its device.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"ARDENVAL.PPD\"\n"
    "*Manufacturer: \"Ardenvale\"\n"
    "*Product: \"(PostScript Printer)\"\n"
    "*ModelName: \"Ardenvale PostScript Printer\"\n"
    "*ShortNickName: \"Ardenvale PostScript Printer\"\n"
    "*NickName: \"Ardenvale PostScript Printer\"\n"
    "*PSVersion: \"(3010) 0\"\n"
    "*LanguageLevel: \"3\"\n"
    "*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n"
    "*TTRasterizer: Type42\n"
    "*OpenUI *PageSize/Page Size: PickOne\n"
    "*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n"
    "*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n"
    "*ImageableArea A4/A4: \"18 18 577 824\"\n"
    "*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n"
    "*DefaultFont: Courier\n"
    "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

bool RunsOnWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

bool PrinterDriverInstalled(const char *name) {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversA(nullptr, const_cast<char *>(kEnvironment), 1, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buf(needed);
  if (!EnumPrinterDriversA(nullptr, const_cast<char *>(kEnvironment), 1, buf.data(), needed,
                           &needed, &count))
    return false;
  auto *info = reinterpret_cast<DRIVER_INFO_1A *>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (strcmp(info[i].pName, name) == 0) return true;
  return false;
}

namespace {

bool WritePpd(const std::string &path) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(kPpd, 1, sizeof kPpd - 1, f) == sizeof kPpd - 1;
  return fclose(f) == 0 && ok;
}

// The printer name opened for full access; null when it cannot be.
HANDLE OpenForAll(const char *name) {
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<char *>(name), &printer, &access)) return nullptr;
  return printer;
}

}  // namespace

bool InstallWinePostScriptDriver() {
  if (!RunsOnWine()) return false;
  if (PrinterDriverInstalled(kWinePostScriptDriver)) return true;
  char windir[MAX_PATH];
  GetWindowsDirectoryA(windir, sizeof windir);
  std::string ppd = std::string(windir) + "\\ARDENVAL.PPD";
  if (!WritePpd(ppd)) return false;
  char driverfile[] = "wineps.drv";
  char dependent[] = "wineps.drv\0";
  DRIVER_INFO_3A di = {};
  di.cVersion = 3;
  di.pName = const_cast<char *>(kWinePostScriptDriver);
  di.pEnvironment = const_cast<char *>(kEnvironment);
  di.pDriverPath = driverfile;
  di.pConfigFile = driverfile;
  di.pDataFile = const_cast<char *>(ppd.c_str());
  di.pDependentFiles = dependent;
  return AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE *>(&di),
                             APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) != 0;
}

const char *DefaultPrinterDriver() {
  if (RunsOnWine()) return InstallWinePostScriptDriver() ? kWinePostScriptDriver : nullptr;
  return PrinterDriverInstalled(kWindowsPostScriptDriver) ? kWindowsPostScriptDriver : nullptr;
}

DWORD AddPortPrinter(const char *name, const char *port, const char *driver) {
  PRINTER_INFO_2A pi = {};
  pi.pPrinterName = const_cast<char *>(name);
  pi.pPortName = const_cast<char *>(port);
  pi.pDriverName = const_cast<char *>(driver);
  pi.pPrintProcessor = const_cast<char *>("WinPrint");
  pi.pDatatype = const_cast<char *>("RAW");
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&pi));
  if (printer == nullptr) return GetLastError();
  ClosePrinter(printer);
  return 0;
}

DWORD RemovePrinter(const char *name) {
  HANDLE printer = OpenForAll(name);
  if (printer == nullptr) return GetLastError();
  DWORD error = DeletePrinter(printer) ? 0 : GetLastError();
  ClosePrinter(printer);
  return error;
}

bool PrinterPort(const char *name, char *port, size_t portsize) {
  HANDLE printer = OpenForAll(name);
  if (printer == nullptr) return false;
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed > 0 ? needed : 1);
  bool found = needed > 0 && GetPrinterA(printer, 2, buf.data(), needed, &needed);
  ClosePrinter(printer);
  if (!found) return false;
  const char *value = reinterpret_cast<PRINTER_INFO_2A *>(buf.data())->pPortName;
  snprintf(port, portsize, "%s", value != nullptr ? value : "");
  return true;
}

bool PrintTextPage(const char *printer, const char *document, const char *text) {
  HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
  if (dc == nullptr) return false;
  DOCINFOA doc = {};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = document;
  bool ok = StartDocA(dc, &doc) > 0 && StartPage(dc) > 0 &&
            TextOutA(dc, 100, 100, text, static_cast<int>(strlen(text))) &&
            EndPage(dc) > 0 && EndDoc(dc) > 0;
  DeleteDC(dc);
  return ok;
}

void AnnouncePrinterChange() {
  DWORD_PTR answer;
  SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("devices"),
                      SMTO_ABORTIFHUNG, 5000, &answer);
}
