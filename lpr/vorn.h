/* VORN.DLL - LPR client library (RFC 1179): print a file on a remote LPD queue,
 * list a remote queue, remove remote jobs.
 *
 * Every request takes one LPRINFO record owned by the caller and runs to its end
 * inside the call, pumping the calling thread's window messages while it waits on
 * the network (so the caller's windows stay alive and may call LPRCANCEL). The
 * result is a 32-bit code: low word the error number (LPRERR_*), high word its
 * parameter (a Windows Sockets error, a file error, the server's refusing reply
 * byte, ...); 0 is success. The caller must have started Windows Sockets
 * (WSAStartup) before the first request. */
#ifndef VORN_H
#define VORN_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef VORN_BUILD
#define VORNAPI /* exports come from vorn.def */
#else
#define VORNAPI __declspec(dllimport)
#endif

/* Optional message handler of the library's message pump: gets every message the
 * pump removes from the queue instead of the library translating and dispatching
 * it. The return value is ignored. */
typedef SHORT(WINAPI *LPRMSGHANDLER)(MSG *msg);

#pragma pack(push, 1)
typedef struct tagLPRINFO {
  SHORT structsize;        /* bytes of this record the library reads: sizeof(LPRINFO) */
  HWND hwndrequest;        /* requesting window (required); receives notifymsg */
  HWND hwndresult;         /* LPRQUERY: edit control or list box for the listing */
  SHORT regnum;            /* set by the library */
  WORD notifymsg;          /* message sent to hwndrequest (LPRNOTIFY_*); 0: none */
  WORD flags;              /* LPR_* / LPQ_* bits */
  char hostname[32];       /* print server */
  char queuename[32];      /* remote queue */
  char classname[32];      /* banner class (C line); empty: the job's host */
  char jobname[100];       /* banner job name (J line); empty: the file name */
  char mailto[100];        /* with LPR_MAIL: user or user@host to mail */
  char filename[200];      /* local file to print */
  char prtitle[100];       /* title for pr (T line); empty: the file's name */
  char troffRfont[50];     /* troff fonts: carried and logged only */
  char troffIfont[50];
  char troffBfont[50];
  char troffSfont[50];
  char filetype;           /* print command letter, one of "cdfgklnoprtv"; 0: 'v' */
  WORD copies;             /* 0 and 1: one copy */
  WORD indent;             /* type 'f': I line; 0: none */
  WORD width;              /* types 'f', 'l', 'p': W line; 0: none */
  LPSTR lperrstring;       /* optional buffer for the print server's message */
  SHORT lperrstringsize;   /* its size, at least 2 */
  LPSTR lpjobstoremove;    /* LPRREMOVEJOB: job numbers and user names, sent unchanged */
  LPRMSGHANDLER msghandler;/* optional, see above */
} LPRINFO, *LPLPRINFO;
#pragma pack(pop)

/* flags of LPRSENDFILE */
#define LPR_BANNER   0x0100  /* print a banner page (L line) */
#define LPR_MAIL     0x0200  /* mail mailto when printed (M line) */
/* flags of LPRQUERY */
#define LPQ_EDIT     0x0100  /* hwndresult is an edit control */
#define LPQ_LISTBOX  0x0200  /* hwndresult is a list box (when LPQ_EDIT is clear) */
#define LPQ_LONG     0x0400  /* long listing */

/* wParam of the notify message */
#define LPRNOTIFY_DONE        0    /* request succeeded */
#define LPRNOTIFY_RESOLVING   1
#define LPRNOTIFY_CONNECTING  2
#define LPRNOTIFY_LISTING     3    /* LPRQUERY: command sent, listing follows */
#define LPRNOTIFY_PROGRESS    4    /* LPRSENDFILE: lParam = percentage 0..100 */
#define LPRNOTIFY_FAILED      999  /* request failed */

/* Error numbers (low word of a result code). */
#define LPRERR_OK              0
#define LPRERR_BADWINDOW       1
#define LPRERR_RESOLVE         2
#define LPRERR_SOCKET          3
#define LPRERR_BIND            4
#define LPRERR_NOPORTS         5
#define LPRERR_CONNECT         6
#define LPRERR_SENDCOMMAND     7
#define LPRERR_NOMEMORY        8
#define LPRERR_NORESULTTYPE    9
#define LPRERR_NOREPLY        10
#define LPRERR_OPENFILE       11
#define LPRERR_OPENQUEUE      12
#define LPRERR_NOUSERNAME     13
#define LPRERR_LOCALHOST      14
#define LPRERR_CONTROLFILE    15
#define LPRERR_DATAFILE       16
#define LPRERR_READFILE       17
#define LPRERR_FILETYPE       18
#define LPRERR_TOOMANY        19
#define LPRERR_BUSY           20
#define LPRERR_ALREADYCANCELLED 21
#define LPRERR_NOTREGISTERED  22
#define LPRERR_CANCELLED      23
#define LPRERR_REMOVE         24
#define LPRERR_NOSERVICE      25
#define LPRERR_MAX            25

#define LPRERRNUM(rc)   LOWORD(rc)
#define LPRERRPARAM(rc) HIWORD(rc)

VORNAPI DWORD WINAPI LPRQUERY(LPRINFO *lprinfo);                                     /* @10 */
VORNAPI DWORD WINAPI LPRSENDFILE(LPRINFO *lprinfo);                                  /* @11 */
/* Text of a result code into errmsg (cut to msglen - 1); null when it has none. */
VORNAPI LPSTR WINAPI LPRGETERRORMSG(DWORD lerrnum, LPSTR errmsg, SHORT msglen);      /* @12 */
/* Cancels the calling thread's running request of window hwnd: 0, 21 or 22. */
VORNAPI DWORD WINAPI LPRCANCEL(HWND hwnd);                                           /* @13 */
/* The 4 version bytes 1, 0, 0, 255 (read only). */
VORNAPI const BYTE *WINAPI LPRVERSION(void);                                         /* @14 */
VORNAPI DWORD WINAPI LPRREMOVEJOB(LPRINFO *lprinfo);                                 /* @15 */
/* Shows the text of lerrnum, with the server's message from lprinfo->lperrstring
 * when there is one, in a message box owned by hwnd. windowtitle null: the
 * caption "LPR/LPQ/LPRM Error". */
VORNAPI void WINAPI LPRERRORMESSAGEBOX(HWND hwnd, const LPRINFO *lprinfo, DWORD lerrnum,
                                       LPCSTR windowtitle);                           /* @16 */

#ifdef __cplusplus
}
#endif

#endif
