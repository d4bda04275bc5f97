// The request log: with Debug=1 in VORN.INI each request traces its record, its
// steps and its result into C:/VORNDEB.LST (the last request's trace stays).
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "vorn_internal.h"

namespace {

constexpr const char *kLogPath = "C:/VORNDEB.LST";
constexpr int kWhole = INT_MAX;  // a text of unknown size, shown to its NUL

tRegistration *Entry(const LPRINFO *request) {
  if (request->regnum < 0 || request->regnum >= kRegistrations) return nullptr;
  return &registration[request->regnum];
}

// The request's open log, or null when the log is off or could not be opened.
FILE *LogFile(const LPRINFO *request) {
  if (!debug) return nullptr;
  const tRegistration *entry = Entry(request);
  return entry != nullptr ? entry->debugfile : nullptr;
}

unsigned HandleNumber(HWND hwnd) {
  return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(hwnd));
}

// A text of the record as the dump shows it: a null pointer as (null), and
// never more than its buffer holds, even when the caller did not end it.
struct Shown {
  int size;
  const char *text;
};

Shown Show(const char *text, int size) {
  if (text == nullptr) return {kWhole, "(null)"};
  return {size < 0 ? 0 : size, text};
}

template <size_t N>
void DumpField(FILE *file, const char *label, const char (&field)[N]) {
  std::fprintf(file, "     %s=\"%.*s\"\n", label, static_cast<int>(N), field);
}

void DumpRecord(FILE *file, const LPRINFO *request) {
  std::fprintf(file, "     structsize=%3d regnum=%3d hwndrequest=%5u hwndresult=%5u\n",
               request->structsize, request->regnum, HandleNumber(request->hwndrequest),
               HandleNumber(request->hwndresult));
  std::fprintf(file, "     notifymsg=%5u flags=0x%4.4x\n", request->notifymsg, request->flags);
  DumpField(file, "hostname", request->hostname);
  DumpField(file, "queuename", request->queuename);
  DumpField(file, "classname", request->classname);
  DumpField(file, "jobname", request->jobname);
  DumpField(file, "mailto", request->mailto);
  DumpField(file, "filename", request->filename);
  DumpField(file, "prtitle", request->prtitle);
  DumpField(file, "troffRfont", request->troffRfont);
  DumpField(file, "troffIfont", request->troffIfont);
  DumpField(file, "troffBfont", request->troffBfont);
  DumpField(file, "troffSfont", request->troffSfont);
  std::fprintf(file, "     filetype='%c'\n", request->filetype);
  std::fprintf(file, "     copies=%d indent=%d width=%d\n", request->copies, request->indent,
               request->width);
  const Shown errtext = Show(request->lperrstring, request->lperrstringsize);
  std::fprintf(file, "     lperrstring[%d]=\"%.*s\"\n", request->lperrstringsize, errtext.size,
               errtext.text);
  const Shown jobs = Show(request->lpjobstoremove, kWhole);
  std::fprintf(file, "     jobstoremove=\"%.*s\"\n\n", jobs.size, jobs.text);
}

}  // namespace

int OpenDebugFile(const LPRINFO *request, const char *name) {
  tRegistration *entry = Entry(request);
  if (!debug || entry == nullptr) return 0;
  FILE *file = std::fopen(kLogPath, "w");
  entry->debugfile = file;
  if (file == nullptr) {
    MessageBoxA(GetActiveWindow(), "Could not open DRAVIK.DLL debug file.", "VORN.DLL Debug", MB_OK);
    return -1;
  }
  std::fprintf(file, "DRAVIK.DLL Debug version log      Request=%s\n\n", name);
  std::fputs("  Jobstat structure contents:\n", file);
  DumpRecord(file, request);
  return 0;
}

void DebugLog(const LPRINFO *request, const char *format, ...) {
  FILE *file = LogFile(request);
  if (file == nullptr) return;
  std::fputs("   ", file);
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
}

int CloseDebugFile(const LPRINFO *request, DWORD result) {
  FILE *file = LogFile(request);
  if (file == nullptr) return 0;
  std::fprintf(file, "\nRequest terminated, rc=%u(%u)\n\n", LPRERRNUM(result), LPRERRPARAM(result));
  std::fputs("  Jobstat structure contents on exit:\n", file);
  DumpRecord(file, request);
  Entry(request)->debugfile = nullptr;
  return std::fclose(file);
}
