// The exported lookups: from the user data file when a search text is given,
// else from the PC/TCP configuration file or WIN.INI [Quentaro].
#include "quentaro_internal.h"

namespace {

// One value in both INI sources: WIN.INI [Quentaro] key, PC/TCP section and key.
struct IniValue {
  const char *winikey;
  const char *pctcpsection;
  const char *pctcpkey;
};

constexpr const char *kWinIniSection = "Quentaro";
constexpr const char *kGeneral = "pctcp general";
constexpr const char *kLpr = "pctcp lpr";

constexpr IniValue kUser = {"user", kGeneral, "user"};
constexpr IniValue kFullName = {"full-name", kGeneral, "full-name"};
constexpr IniValue kHostName = {"host-name", kGeneral, "host-name"};
constexpr IniValue kDomain = {"domain", kGeneral, "domain"};
constexpr IniValue kQueue = {"lprqueue", kLpr, "printer"};
constexpr IniValue kServer = {"lprserver", kLpr, "server"};

// Reads a value of the current source into buffer (at most buflen - 1 characters);
// true when it is not empty. No fall-back from one source to the other.
bool ReadValue(const IniValue &value, LPSTR buffer, SHORT buflen) {
  buffer[0] = '\0';
  if (pctcpunusable) return false;
  if (pctcpini[0])
    GetPrivateProfileStringA(value.pctcpsection, value.pctcpkey, "", buffer, buflen, pctcpini);
  else
    GetProfileStringA(kWinIniSection, value.winikey, "", buffer, buflen);
  return buffer[0] != '\0';
}

void WriteValue(const IniValue &value, LPCSTR text) {
  if (pctcpunusable) return;
  if (pctcpini[0])
    WritePrivateProfileStringA(value.pctcpsection, value.pctcpkey, text, pctcpini);
  else
    WriteProfileStringA(kWinIniSection, value.winikey, text);
}

// A lookup answers from the user data file when given a search text, else from
// the INI source; a search's answer is cut to the caller's buffer.
WORD LookUp(LPCSTR search, int sfield, int rfield, int casesens, int substring,
            const IniValue &value, WORD unknown, LPSTR buffer, SHORT buflen) {
  if (buflen < 1) return QTARO_BUFFERTOOSMALL;
  buffer[0] = '\0';
  if (!search) return ReadValue(value, buffer, buflen) ? QTARO_OK : unknown;
  char found[kUserFieldSize];
  WORD result = SearchUserFile(sfield, rfield, found, search, casesens, substring);
  if (result == QTARO_OK) lstrcpynA(buffer, found, buflen);
  return result;
}

}  // namespace

extern "C" WORD WINAPI QTAROGETUSERNAME(LPCSTR username, LPSTR buffer, SHORT buflen) {
  // The search text is looked for within the real name, letters folded.
  return LookUp(username, 2, 1, 0, 1, kUser, QTARO_NOUSERNAME, buffer, buflen);
}

extern "C" WORD WINAPI QTAROGETREALNAME(LPCSTR realname, LPSTR buffer, SHORT buflen) {
  // The search text must equal the login name exactly.
  return LookUp(realname, 1, 2, 1, 0, kFullName, QTARO_NOREALNAME, buffer, buflen);
}

extern "C" WORD WINAPI QTAROGETHOSTNAME(LPSTR buffer, SHORT buflen) {
  return LookUp(nullptr, 0, 0, 0, 0, kHostName, QTARO_NOHOSTNAME, buffer, buflen);
}

extern "C" WORD WINAPI QTAROGETDOMAIN(LPSTR buffer, SHORT buflen) {
  return LookUp(nullptr, 0, 0, 0, 0, kDomain, QTARO_NODOMAIN, buffer, buflen);
}

extern "C" WORD WINAPI QTAROGETDEFAULTPRINTER(LPSTR queue, SHORT queuelen, LPSTR host,
                                              SHORT hostlen) {
  if (queuelen < 1 || hostlen < 1) return QTARO_BUFFERTOOSMALL;
  bool hasqueue = ReadValue(kQueue, queue, queuelen);
  bool hashost = ReadValue(kServer, host, hostlen);
  return hasqueue && hashost ? QTARO_OK : QTARO_NOPRINTER;
}

extern "C" WORD WINAPI QTAROSETDEFAULTPRINTER(LPCSTR queue, LPCSTR host) {
  WriteValue(kQueue, queue ? queue : "");
  WriteValue(kServer, host ? host : "");
  return queue && *queue && host && *host ? QTARO_OK : QTARO_NOPRINTER;
}
