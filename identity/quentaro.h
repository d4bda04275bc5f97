/* QUENTARO.DLL - identity lookups: the user's login and real name, the local
 * host and domain names, and the default LPR printer.
 *
 * Answers come from the user data file (only when a search text is given),
 * from the PC/TCP configuration file named by the environment variable PCTCP
 * (fixed when the library loads), or else from the [Quentaro] section of
 * WIN.INI. Every lookup returns one of the error numbers below; sizes count
 * bytes including the terminating NUL and must be at least 1. */
#ifndef QUENTARO_H
#define QUENTARO_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef QUENTARO_BUILD
#define QUENTAROAPI /* exports come from quentaro.def */
#else
#define QUENTAROAPI __declspec(dllimport)
#endif

/* Error numbers; QTAROGETERRORMSG turns them into texts. */
#define QTARO_OK              0  /* "No error." */
#define QTARO_NOUSERNAME      1  /* "Username unknown." */
#define QTARO_NOREALNAME      2  /* "Real name unknown." */
#define QTARO_MULTIPLE        3  /* "Multiple entries found." */
#define QTARO_NOTFOUND        4  /* "Item not found." */
#define QTARO_NOHOSTNAME      5  /* "Hostname unknown." */
#define QTARO_NODOMAIN        6  /* "Domain name unknown." */
#define QTARO_BUFFERTOOSMALL  7  /* "Buffer is too small." (never returned) */
#define QTARO_NOPRINTER       8  /* "No default printer defined." */
#define QTARO_MAXERROR        8

/* Login name. username: null reads the configured login name; otherwise the
 * user data file is searched for the one entry whose real name contains
 * username (letters folded) and its login name is returned. 0, 1, 3 or 4. */
QUENTAROAPI WORD WINAPI QTAROGETUSERNAME(LPCSTR username, LPSTR buffer, SHORT buflen);  /* @1 */

/* Real name. realname: null reads the configured full name; otherwise the
 * entry whose login name equals realname exactly is looked up. 0, 2, 3 or 4. */
QUENTAROAPI WORD WINAPI QTAROGETREALNAME(LPCSTR realname, LPSTR buffer, SHORT buflen);  /* @2 */

QUENTAROAPI WORD WINAPI QTAROGETHOSTNAME(LPSTR buffer, SHORT buflen);                  /* @3: 0 or 5 */
QUENTAROAPI WORD WINAPI QTAROGETDOMAIN(LPSTR buffer, SHORT buflen);                    /* @4: 0 or 6 */

/* Default printer: remote queue and print server. Both buffers are always
 * filled; 8 when either is empty. */
QUENTAROAPI WORD WINAPI QTAROGETDEFAULTPRINTER(LPSTR queue, SHORT queuelen,
                                               LPSTR host, SHORT hostlen);             /* @5 */
/* Stores both values (an empty one as an empty value); 8 when either is empty. */
QUENTAROAPI WORD WINAPI QTAROSETDEFAULTPRINTER(LPCSTR queue, LPCSTR host);            /* @6 */

QUENTAROAPI SHORT WINAPI WEP(SHORT code);                                              /* @7: 1 */

/* The 4 version bytes 1, 0, 0, 255 (read only). */
QUENTAROAPI const BYTE *WINAPI QTAROVERSION(void);                                     /* @98 */

/* Text of an error number into buffer (cut to buflen - 1); null for numbers
 * above 8 or when no character fits. */
QUENTAROAPI LPSTR WINAPI QTAROGETERRORMSG(WORD errnum, LPSTR buffer, SHORT buflen);   /* @99 */

#ifdef __cplusplus
}
#endif

#endif
