// What the pieces of VORN.DLL share with each other (callers use vorn.h alone).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>

#include "vorn.h"

// A result code: error number in the low word, its parameter in the high word.
inline DWORD MakeResult(WORD error, WORD param = 0) { return MAKELONG(error, param); }

// ---- library-wide state (library_main.cpp), set when the library loads ----
constexpr int kRegistrations = 256;

struct tRegistration {
  DWORD htask;      // thread that started the request; 0: the entry is free
  HWND hwnd;        // the request's hwndrequest
  SHORT stop;       // non-zero once the request has been cancelled
  FILE *debugfile;  // the request's log file while the request log is on
};

extern HINSTANCE DLLInstance;
extern SHORT LPRjobcount;           // the job number after the last one this process took
extern SHORT debug;                 // request log switch
extern int blocksize;               // bytes of a data file read and sent at once
extern const BYTE version[4];
extern tRegistration registration[kRegistrations];
// Win32 callers may use threads: guards registration[] and the local host's
// official name that print jobs keep.
extern CRITICAL_SECTION vornlock;

class VornLock {
public:
  VornLock() { EnterCriticalSection(&vornlock); }
  ~VornLock() { LeaveCriticalSection(&vornlock); }
  VornLock(const VornLock &) = delete;
  VornLock &operator=(const VornLock &) = delete;
};

constexpr const char *kVornIni = "VORN.INI";
constexpr const char *kVornSection = "VORN";

// ---- job_counter.cpp ----
// The lock of VORN.INI, shared by every process that loads the library: hold it
// to read or write the file, so that no one reads it half written.
void OpenVornIniLock();
void CloseVornIniLock();
class VornIniLock {
public:
  VornIniLock();
  ~VornIniLock();
  VornIniLock(const VornIniLock &) = delete;
  VornIniLock &operator=(const VornIniLock &) = delete;
};
// The stored counter (missing: 1; outside 0..999: 1).
SHORT ReadJobCounter();
// The number of the next job, from VORN.INI as it is now; stores the one after
// it (999 is followed by 1).
SHORT TakeJobNumber();

// ---- registration.cpp ----
DWORD RegisterTask(DWORD htask, HWND hwnd, SHORT *regnum);
LONG UnregisterTask(SHORT regnum);
bool RequestStopped(const LPRINFO *request);          // the request's stop flag
SHORT LPRBlockingHook(const LPRINFO *request);        // the message pump; returns 0
// The pump, when this thread has not pumped for a few milliseconds: for loops
// that move bytes without waiting, where a cancel or a window message then
// waits at most that long.
void PumpWhenDue(const LPRINFO *request);
// Posts again a quit message that the pump took from the queue during a request.
void RepostHeldQuit();
// What a wait for a socket found: ready (readable, or writable when waiting to
// write), failed (the exception set: a connect that failed), an error of select
// itself (WSAGetLastError tells which), or nothing yet.
enum class SocketWait { Ready, Failed, Error, NotYet };
// Waits at most `ms` for the socket to be ready (readable when `forwrite` is
// false), running the pump whenever it is due; returns NotYet at once when the
// pump cancelled the request. The wait loops never spin the CPU.
SocketWait WaitForSocketOrMessage(const LPRINFO *request, SOCKET s, bool forwrite, DWORD ms);
void SendNotify(const LPRINFO *request, WPARAM code, LPARAM value);

// ---- request_frame.cpp ----
// The library's copy of a caller's record: structsize bytes of it (none when
// below 0, the whole record at most), the rest zero; a null record reads as empty.
void CopyRequest(LPRINFO *copy, const LPRINFO *caller);

// ---- host_lookup.cpp ----
// Looks a host up without blocking the caller: pumps messages while it waits and
// gives up when the request is cancelled. 0 and the first IPv4 address (and the
// official name, cut to officialsize, when officialname is not null), or the
// network error number (WSAEINTR after a cancellation).
int LookupHost(const LPRINFO *request, const char *name, in_addr *address,
               char *officialname, size_t officialsize);
// A lookup running in a worker thread while the request does other work: begun
// by StartLookup, ended by FinishLookup or DropLookup.
struct HostLookup;
struct PendingLookup {
  HostLookup *lookup;  // null when none is running
  HANDLE thread;
};
// Starts looking `name` up: 0, or the network error (nothing is then running).
int StartLookup(const char *name, PendingLookup *pending);
// Waits for a started lookup as LookupHost does, and ends it.
int FinishLookup(const LPRINFO *request, PendingLookup *pending, in_addr *address,
                 char *officialname, size_t officialsize);
// Ends a started lookup without waiting for its answer (none: nothing to do).
void DropLookup(PendingLookup *pending);

// ---- connection.cpp ----
DWORD LPRConnect(const LPRINFO *request, SOCKET *sock, bool openforsend);
int rsend(SOCKET s, const char *buffer, int count, int flags, const LPRINFO *request);
int rrecv(SOCKET s, char *buffer, int size, int flags, const LPRINFO *request);
DWORD GetReplycode(SOCKET s, const LPRINFO *request);
DWORD SendCommand(SOCKET s, char code, const char *operand, bool readreply, const LPRINFO *request);
// Reads to the server's end of stream and drops it: true there; false when a
// receive failed or the request was cancelled (WSAGetLastError tells which).
bool DiscardReply(SOCKET s, int chunk, const LPRINFO *request);
// Closes a driver's connection; a failed request's is reset (linger on, 0 s).
void CloseConnection(SOCKET s, DWORD result);
// A status listing or a removal: connects (linger 0), runs the exchange on the
// connection and closes it.
using Exchange = DWORD (*)(LPRINFO *request, SOCKET s);
DWORD RunStatusExchange(LPRINFO *request, Exchange exchange);

// ---- wire_text.cpp ----
// Copies src into dst (cut to dstsize - 1) with every control character turned
// into a blank, so that no request field can end or add a line on the wire.
void CopyWireText(char *dst, size_t dstsize, const char *src);
// Whether a name can be one field of a daemon command: RFC 1179 separates the
// fields by blanks, so a blank (or a control character, which goes out as one)
// would shift the fields after it.
bool IsWireName(const char *name);
// Makes a name one field: every blank and control character becomes '_'.
void MakeWireName(char *name);
// Logs why the name (what: "Queue name", ...) cannot go out; result `error`.
DWORD RefuseName(const LPRINFO *request, const char *what, const char *name, WORD error);
// The operand of a command that names the queue: its cleaned name and a line feed.
constexpr size_t kQueueOperandSize = sizeof(LPRINFO::queuename) + 1;
void QueueOperand(const LPRINFO *request, char (&operand)[kQueueOperandSize]);

// ---- request drivers: print_job.cpp, queue_status.cpp, job_removal.cpp ----
DWORD DoLPR(LPRINFO *request);
DWORD DoLPQ(LPRINFO *request);
DWORD DoLPRM(LPRINFO *request);

// ---- debug_log.cpp ----
int OpenDebugFile(const LPRINFO *request, const char *name);
void DebugLog(const LPRINFO *request, const char *format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
int CloseDebugFile(const LPRINFO *request, DWORD result);
