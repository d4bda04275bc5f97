// The program settings in WIN.INI [TOLVANE]: read at start, the timing values
// completed with their defaults and written back, the file and directory asked
// for at the first start.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine.h"

char ws_inifile[80] = "";
char ws_spooldir[80] = "";
SHORT ws_timerdelay = 10;
SHORT ws_taskwaitsec = 30;
SHORT ws_maxtries = 5;
SHORT ws_watchspooldir = 1;

namespace {

SHORT ToShort(long value) {
  if (value > SHRT_MAX) return SHRT_MAX;
  if (value < SHRT_MIN) return SHRT_MIN;
  return static_cast<SHORT>(value);
}

// TimerTick: -1 when the key is missing; else the number the text starts with
// (blanks and a sign allowed), 0 when it does not start with one.
SHORT ReadTimerTick() {
  char text[1000];
  GetProfileStringA(kTolvaneSection, "TimerTick", "-", text, sizeof text);
  if (strcmp(text, "-") == 0) return -1;
  return ToShort(strtol(text, nullptr, 10));
}

SHORT ReadNumber(const char *key) {
  return ToShort(static_cast<int>(GetProfileIntA(kTolvaneSection, key, 0)));
}

void WriteDefault(const char *key, SHORT *value, SHORT dflt, const char *text) {
  *value = dflt;
  WriteProfileStringA(kTolvaneSection, key, text);
}

void OfferPrintSpooler() {
  char spooler[10];
  GetProfileStringA("windows", "spooler", "no", spooler, sizeof spooler);
  if (lstrcmpiA(spooler, "yes") == 0) return;
  if (SpoolerMessage(hwnd, MB_YESNO | MB_ICONQUESTION,
                     "Printer Spooler is not activated.\n\nActivate it?") == IDYES)
    WriteProfileStringA("windows", "spooler", "yes");
}

}  // namespace

SHORT LoadWinIniValues() {
  GetProfileStringA(kTolvaneSection, "INI-File", "", ws_inifile, sizeof ws_inifile);
  GetProfileStringA(kTolvaneSection, "SpoolDir", "", ws_spooldir, sizeof ws_spooldir);
  if (ws_spooldir[0] == '\0') {
    SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                   "You have to specify a valid spool directory. Otherwise you can exit the "
                   "program by cancelling the following dialog.");
    if (!View().ChooseSpoolDirectory()) return -1;
  }
  if (ws_inifile[0] == '\0') {
    SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                   "You have to specify a valid queue definition file. Otherwise you can exit "
                   "the program by cancelling the following dialog.");
    if (!View().ChooseQueueSetupFile()) return -1;
  }
  OfferPrintSpooler();

  ws_timerdelay = ReadTimerTick();
  if (ws_timerdelay < 0) WriteDefault("TimerTick", &ws_timerdelay, 10, "10");
  ws_taskwaitsec = ReadNumber("LPRWaitTime");
  if (ws_taskwaitsec == 0) WriteDefault("LPRWaitTime", &ws_taskwaitsec, 30, "30");
  ws_maxtries = ReadNumber("MaxSpoolError");
  if (ws_maxtries == 0) WriteDefault("MaxSpoolError", &ws_maxtries, 5, "5");
  ws_watchspooldir = static_cast<SHORT>(GetProfileIntA(kTolvaneSection, "WatchSpoolDir", 1) != 0);
  return 0;
}
