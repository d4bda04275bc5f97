#include "wine_printer.h"

#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <cstring>
#include <vector>

const char kWinePostScriptDriverFile[] = "wineps.drv";

namespace {

const char kDriverName[] = "Wine PostScript Driver";
const char kEnvironment[] = "Windows x64";

// The least a PostScript driver needs to know of its device.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n"
    "*PCFileName: \"ARDTEST.PPD\"\n"
    "*Manufacturer: \"Ardenvale\"\n"
    "*Product: \"(Test Printer)\"\n"
    "*ModelName: \"Ardenvale Test Printer\"\n"
    "*ShortNickName: \"Ardenvale Test Printer\"\n"
    "*NickName: \"Ardenvale Test Printer\"\n"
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

bool DriverInstalled() {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversA(nullptr, const_cast<char *>(kEnvironment), 1, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buf(needed);
  if (!EnumPrinterDriversA(nullptr, const_cast<char *>(kEnvironment), 1, buf.data(), needed,
                           &needed, &count))
    return false;
  auto *info = reinterpret_cast<DRIVER_INFO_1A *>(buf.data());
  for (DWORD i = 0; i < count; ++i)
    if (strcmp(info[i].pName, kDriverName) == 0) return true;
  return false;
}

bool WritePpd(const std::string &path) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(kPpd, 1, sizeof kPpd - 1, f) == sizeof kPpd - 1;
  return fclose(f) == 0 && ok;
}

std::string DefaultDevice() {
  char device[512];
  GetProfileStringA("windows", "device", "", device, sizeof device);
  return device;
}

}  // namespace

bool InstallWinePostScriptDriver() {
  if (DriverInstalled()) return true;
  char windir[MAX_PATH];
  GetWindowsDirectoryA(windir, sizeof windir);
  std::string ppd = std::string(windir) + "\\ARDTEST.PPD";
  if (!WritePpd(ppd)) return false;
  char driverfile[] = "wineps.drv";
  char dependent[] = "wineps.drv\0";
  DRIVER_INFO_3A di = {};
  di.cVersion = 3;
  di.pName = const_cast<char *>(kDriverName);
  di.pEnvironment = const_cast<char *>(kEnvironment);
  di.pDriverPath = driverfile;
  di.pConfigFile = driverfile;
  di.pDataFile = const_cast<char *>(ppd.c_str());
  di.pDependentFiles = dependent;
  return AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE *>(&di),
                             APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) != 0;
}

ScopedWinePrinter::ScopedWinePrinter(const char *name, const char *port) : name_(name) {
  if (!InstallWinePostScriptDriver()) return;
  PRINTER_INFO_2A pi = {};
  pi.pPrinterName = const_cast<char *>(name);
  pi.pPortName = const_cast<char *>(port);
  pi.pDriverName = const_cast<char *>(kDriverName);
  pi.pPrintProcessor = const_cast<char *>("WinPrint");
  pi.pDatatype = const_cast<char *>("RAW");
  HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE *>(&pi));
  if (printer == nullptr) return;
  ClosePrinter(printer);
  added_ = true;
}

ScopedWinePrinter::~ScopedWinePrinter() {
  if (!added_) return;
  PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterA(const_cast<char *>(name_.c_str()), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  if (madedefault_) WriteProfileStringA("windows", "device", olddevice_.c_str());
}

bool ScopedWinePrinter::MakeDefault() {
  if (!added_) return false;
  if (!madedefault_) olddevice_ = DefaultDevice();
  madedefault_ = true;
  return SetDefaultPrinterA(name_.c_str()) != 0;
}

bool ScopedWinePrinter::PrintPage(const char *text) const {
  HDC dc = CreateDCA(nullptr, name_.c_str(), nullptr, nullptr);
  if (dc == nullptr) return false;
  DOCINFOA doc = {};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "Ardenvale test page";
  bool ok = StartDocA(dc, &doc) > 0 && StartPage(dc) > 0 &&
            TextOutA(dc, 100, 100, text, static_cast<int>(strlen(text))) &&
            EndPage(dc) > 0 && EndDoc(dc) > 0;
  DeleteDC(dc);
  return ok;
}
