// The spool engine of TOLVANE: the queue table and its setup file, the program
// settings, the printer ports, the takeover of printed files, the pending lists,
// the dispatch cycle, start-up and shut-down, and the text routines they share.
// Program-wide state is plain globals; each lives in the file named above its
// declarations. Everything runs on the program's one thread, except the spool
// directory's watch. What the user should see is reported through a
// SpoolerView; the engine never draws or asks itself.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "vorn.h"

// ---- text_parsing.cpp: words out of text, paths split ----
// Space, tab, line feed, vertical tab, form feed, carriage return.
bool IsWhiteSpace(char c);
// Copies count bytes of source into dest (room size), cut to the room, terminated.
void strcut(char *dest, size_t size, const char *source, size_t count);
// Reads one word (blank-delimited, or enclosed in double quotes) from stream into
// buffer (room bufsize); *slen gets the count stored, negative when the word
// filled the buffer. Returns where the next word is to be read.
const char *sgetstring(char *buffer, WORD bufsize, SHORT *slen, const char *stream);
// The first all-digit word of string, ended in place; null when there is none.
char *SearchFirstInt(char *string);
// Reduces string in place to its first word.
char *strstrip(char *string);
// Copies source to dest with a-z turned to A-Z; dest may be source.
char *strucpy(char *dest, const char *source);
// Splits a file path into its directory part (drive and directory up to the last
// backslash) and its file name; either output may be null. Outputs are cut to
// their room.
void GetFilePathTitle(const char *file, char *path, size_t pathsize, char *title,
                      size_t titlesize);

// ---- pending_files.cpp: pending spool files and their persistence ----
// Where a pending file is on its way: taken over while a writer may still add
// to it, or settled and ready to be sent.
enum SpoolFileState : SHORT { kSpoolReady = 0, kSpoolSettling = 1 };
// One pending file of a queue: its takeover name in the spool directory.
struct spoolfileq {
  char spoolfile[13];
  SHORT qnum;            // the queue it was queued for, when it was queued
  spoolfileq *next;      // null ends the list
  SpoolFileState state;
  ULONGLONG size;        // size and last write last seen while settling,
  FILETIME written;
  DWORD changedat;       // and the millisecond count when they last changed
};
extern SHORT totalfilestospool;

// ---- queue_table.cpp: the queue table and the queue setup file ----
struct qlist {
  char qname[20];        // remote queue
  char host[80];         // print server
  char spoolfile[80];    // local spool file name, upper case; the sort key
  char type;             // LPR file type letter
  SHORT bannerpage;
  char winprinter[30];   // Windows printer connected to the queue's port
  char windriver[13];    // and its driver
  SHORT tries;
  SHORT spoolsuccess;
  SHORT spoolfail;
  SHORT filestospool;
  spoolfileq *hspoolqroot;
  spoolfileq *hspoolqtail;
  SHORT enabled;
};
extern qlist *queues;
extern SHORT queuenum;
extern SHORT MAXQUEUES;
extern SHORT queuelistchanged;  // 1: definitions not saved

SHORT CreateQueue(qlist newqueue);
SHORT DeleteQueue(SHORT qnum);
void ResetQueue(SHORT fromq, SHORT toq);
// 0 read, -1 the file cannot be opened, 1 a record cannot be added,
// kQueueSetupRefused when files are pending or being sent (nothing changed).
SHORT LoadQueueSetup();
constexpr SHORT kQueueSetupRefused = 2;
SHORT SaveQueueSetup(const char *filename);

// ---- queue_line.cpp: one line of the queue setup file ----
// A line's three words and options into a fresh record; false when a name is
// missing (the line is then skipped).
bool ParseQueueLine(const char *line, qlist *q);
// The record's line, with its line end; false when writing failed.
bool WriteQueueLine(FILE *file, const qlist &q);
// Whether c is one of the LPR file type letters a queue may have.
bool IsQueueType(char c);
void GetQueueOptions(qlist *q, const char *opts);
const char *PutQueueOptions(qlist q);

// The longest host name a request can carry (its hostname field less the
// terminator): a cut name would be another host.
constexpr size_t kMaxRequestHost = sizeof(LPRINFO::hostname) - 1;

// ---- settings.cpp: the program settings in WIN.INI [TOLVANE] ----
constexpr const char *kTolvaneSection = "TOLVANE";
extern char ws_inifile[80];
extern char ws_spooldir[80];
extern SHORT ws_timerdelay;
extern SHORT ws_taskwaitsec;
extern SHORT ws_maxtries;
extern SHORT ws_watchspooldir;  // WatchSpoolDir: nonzero, the spool directory is watched

SHORT LoadWinIniValues();

// ---- printer_ports.cpp: ports in WIN.INI [ports], connected printers ----
extern SHORT defaultprinter;
constexpr size_t kPortRoom = 80;

// (port_entries.cpp) The port of a local spool file, ws_spooldir followed by the
// name, into port (room kPortRoom). false (port empty) when the two exceed 79
// characters: a cut name would be another file, so such a queue has no port.
bool FormPortName(const char *spoolfile, char *port);
// Enters the port of queue qnum in [ports], or tells the user that it has none.
void MakeQueuePort(SHORT qnum);

void RemovePorts();
void MakeNeededPorts();
// Moves the ports of all queues to directory and makes it the spool directory
// (and the setting SpoolDir); false, with nothing changed, when files are
// pending or being sent.
bool ChangeSpoolDirectory(const char *directory);
SHORT GetConnectedPrinter(const char *port, char *model, SHORT modelsize, char *driver,
                          SHORT driversize);
void GetQueueConnection(SHORT fromq, SHORT toq);
void GetAllQueueConnections();
void CheckDefaultPrinter();
// Called every timer tick: looks the connections up again when the printers or
// the default printer changed since the last look.
void RefreshChangedConnections();

// ---- port_entries.cpp: [ports] entries and the printer [Devices] lists on a port ----
void MakePort(const char *port);
void DeletePort(const char *port);
// Whether [ports] has the key port.
bool HasPort(const char *port);
// GetConnectedPrinter without a window: -1 when no memory could be had.
SHORT FindPortPrinter(const char *port, char *model, SHORT modelsize, char *driver,
                      SHORT driversize);

// ---- pending_files.cpp ----
SHORT EnqueueSpoolFile(SHORT qnum, const char *spoolfile);
SHORT GetTopSpoolFile(SHORT qnum, char *filename, SHORT pop);
SHORT PurgeSpoolFiles();
SHORT DelSpoolfile(SHORT fromq, SHORT toq, SHORT all);
SHORT SaveSpoolfiles();
SHORT LoadSpoolfiles();
// Nonzero once LoadSpoolfiles has read the list file: from then on every change
// of a list or an enabled state rewrites it (KeepPendingListCurrent).
extern SHORT pendinglistloaded;
// Rewrites the list file now, or at the end of the running batch; false when
// it was due and could not be written.
bool KeepPendingListCurrent();
// Whether the list file on disk holds every change made.
bool PendingListCurrent();
// The takeover journal beside the list file: a line for each port file about
// to be renamed, its takeover name and its queue's local spool file name.
void TakeoverJournalPath(char *path, size_t size);
void ClearTakeoverJournal();
// Tells the user, once until a write succeeds again, that files just taken over
// are not in the list file (WM_LISTUNWRITTEN, posted so that no box opens in
// the middle of a takeover).
constexpr UINT WM_LISTUNWRITTEN = WM_USER + 7;
void OnListUnwritten();
// Changes made while one lives are written to the list file once, when the
// outermost one ends.
class PendingListBatch {
public:
  PendingListBatch();
  ~PendingListBatch();
  PendingListBatch(const PendingListBatch &) = delete;
  PendingListBatch &operator=(const PendingListBatch &) = delete;
};
// Takes node off queue qnum's list and deletes its file (before the list file
// stops naming it).
void RemoveSpoolNode(SHORT qnum, spoolfileq *node);
// The queue whose local spool file name is spoolfile; -1 when there is none.
// (A queue's index moves as queues are added and removed; its name does not.)
SHORT FindQueue(const char *spoolfile);
// Whether name has the form of a takeover name (the only names the pending list
// file may hold).
bool IsTakeoverName(const char *name);
// Whether name can be a takeover file: of the takeover form, and no queue's
// port (a port may be named like one, LP1.PRN).
bool IsTakeoverFile(const char *name);
// Whether a queue's list holds the takeover name.
bool IsPendingFile(const char *name);
// The path of a file in the spool directory, cut to size.
void SpoolPath(char *path, size_t size, const char *name);

// ---- spool_detection.cpp: takeover of printed files ----
void CheckSpoolFiles();
void GetTempFileTime(char *filename);
// The takeover name for a time in seconds (GetTempFileTime uses the clock).
void FormatTakeoverName(long seconds, char *filename);
// A takeover name that no file of the spool directory, no list and no port
// (as a standby name) holds.
void UniqueTakeoverName(char *filename);
SHORT IsValidSpoolfile(const char *name);
// Whether path is a file with at least one byte in it.
bool HasContent(const char *path);
// Settling: a taken-over file is sent only once its size and last write have
// stayed the same for kSettleMs and nobody holds it open. The check runs on
// timer kSettleTimer of the main window while any pending file is not ready.
constexpr UINT_PTR kSettleTimer = 2;
constexpr DWORD kSettleMs = 250;
void BeginSettling(spoolfileq *node);
void StartSettleCheck();
void OnSettleTimer();
// Asks, for each of these queues that is disabled, whether it is to be enabled
// now that something was printed to it.
void AskToEnableQueues(const std::vector<std::string> &spoolfiles);

// ---- port_takeover.cpp: renaming a port file to a standby takeover name ----
// The outcome of one attempt to take a port file over.
enum TakeoverResult { kTakeoverNone, kTakeoverHeld, kTakeoverDone };
// Follows the queue table: which ports there are (and the spool directory's watch).
void RefreshPortSlots();
struct PortName {
  char spoolfile[80];
  char port[kPortRoom];
};
// The ports as the last refresh saw them. Either thread.
std::vector<PortName> PortNames();
// Gives every port its standby takeover names. Main thread.
void KeepStandbyNames();
// Whether a port holds the name as a standby name or as a file taken over and
// not yet queued. Either thread.
bool IsPortTableName(const char *name);
// Whether the port of this local spool file has a standby name. Either thread.
bool HasStandbyName(const char *spoolfile);
// Renames the port of the queue with this local spool file name to its first
// standby name (journaled first), when the port has content and nobody inside
// the platform holds it open. Either thread.
TakeoverResult TryTakeover(const char *spoolfile);
// Queues the files taken over since the last call, writing the list file once;
// the local spool file names of the disabled queues among them. Main thread.
std::vector<std::string> QueueTakenOver();
// WM_TAKENOVER from the watch thread: new standby names, the files taken over
// queued.
LRESULT OnTakeoverNotice();

// ---- spool_watch.cpp: the spool directory's watch, a thread of its own ----
constexpr UINT WM_TAKENOVER = WM_USER + 6;  // posted by the watch thread
// Starts the watch of ws_spooldir when WatchSpoolDir allows it; without one the
// timer's scans alone find printed files.
void StartSpoolWatch();
void StopSpoolWatch();
// Moves the watch to ws_spooldir when that changed.
void FollowSpoolDirectory();
bool SpoolWatchRunning();

// ---- dispatch.cpp: the dispatch cycle ----
constexpr UINT WM_SCANSPOOL = WM_USER + 2;   // run a scan of the local spool files
constexpr UINT WM_SENDSPOOL = WM_USER + 4;   // make one send attempt
constexpr UINT WM_LPRNOTIFY = WM_USER + 5;   // progress from the LPR library
extern DWORD oldelapsed;
extern DWORD timercount;
extern SHORT blockLPR;
extern SHORT inkilltaskprompt;

// The transfer under way; there is one at a time. Only this file changes it:
// BeginTransfer and EndTransfer start and end it, ReleaseTransferNode lets go of
// its file, the timer and the library's progress count in it.
struct Transfer {
  char spoolfile[80];     // the queue's local spool file name; empty when none runs
  spoolfileq *node;       // the file being sent; null once it was taken off its list
  DWORD serial;           // counts transfers: a prompt can tell whether its own still runs
  DWORD waited;           // seconds counted toward the long-transfer prompt since
                          // the start, or since the prompt was last answered
  SHORT progress;         // percent of the file sent
  char deleteafter[13];   // taken off its list while being sent: deleted at the end
};
const Transfer &CurrentTransfer();
bool TransferRunning();
// The index of the queue being sent (found by its name, as the table may have
// moved since the start); -1 when none is.
SHORT TransferQueue();
void BeginTransfer(SHORT q, spoolfileq *node);
// The library has returned and let go of the file: a file taken off its list
// meanwhile is deleted now. Returns the node sent, null when it left its list.
spoolfileq *EndTransfer();
// Before node leaves its list: true when it is the file being sent, which is
// then deleted when the transfer ends instead of now.
bool ReleaseTransferNode(spoolfileq *node);

SHORT SetLPRTimer();
SHORT LPRSpoolFile();
void KillLPRTask(SHORT disableq);
// Whether a file is pending (reserved names included) or being sent; if so the
// user is told that refused (what is not done) and true is returned. The queue
// table and the spool directory hold those files, so neither may be replaced.
bool RefuseWhileFilesInUse(const char *refused);
SHORT EnableDisableQueue(SHORT qnum, SHORT status);
// WM_TIMER and WM_USER+5 of the main window.
void OnTimer();
void OnProgress(LPARAM lParam);
// The engine's messages to the main window: its timers, scans, send attempts,
// progress, the watch's requests, the list-write notice, and the platform's
// notices of changed settings and printing. true when message was one of
// them, *result then the window procedure's result.
bool OnEngineMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

// ---- startup.cpp: the engine's start and end ----
extern HWND hwnd;              // the main window: the engine's timers and messages go to it
extern SHORT enhancedmode;
extern char cstarttime[100];
extern char modulepath[80];
extern char modulename[13];
extern char mbbuffer[1000];    // every message text is formatted here
extern const BYTE vornversion[4];
extern const char szAppName[];   // "tolvane": class, icon, menu, accelerators
extern const char szLAppName[];  // "Ardenvale": title and message-box caption
extern SHORT wspoolerfiles;

// The start time's line and the program's own name; the settings (asking for
// what is missing). -1 when the user gave up.
SHORT StartEngine();
// The timer and the spool directory's watch; -1 when no timer could be had.
SHORT StartDispatch();
// The main window is gone: the watch and the timers stop, what the watch took
// over last is listed.
// A transfer still inside the library is cancelled once LPRWaitTime has
// passed, as nobody is left to answer the prompt, and then ends the program
// (EndAfterTransfer).
void StopEngine();
// Compares the LPR library's version bytes with vornversion; 0 when they do,
// else the exit code (2 no version, 3 too old) after telling the user.
SHORT CheckVornVersion(const BYTE *version);
// 1 once the main window is destroyed.
extern SHORT windowdestroyed;
void EndAfterTransfer();
void OnWinIniChange(LPARAM lParam);
LRESULT OnSpoolerStatus(HWND window, WPARAM wParam, LPARAM lParam);

// ---- file_replace.cpp: files replaced whole ----
// Flushes a newly written file to the disk and closes it; false when any of that
// failed (*error: the runtime's error number).
bool CloseToDisk(FILE *file, DWORD *error);
// Puts the new file in the old one's place in one step; on failure the new file
// is removed and *error tells why.
bool ReplaceWithNewFile(const char *newname, const char *target, DWORD *error);
// The system's text for an error number, without its line end (valid until the
// next call).
const char *ErrorText(DWORD code);

// ---- messages.cpp: the view, and messages for the user ----
// What the engine tells its front end: the main window, or a test's recorder.
class SpoolerView {
public:
  virtual ~SpoolerView() = default;
  // Queues fromq..toq changed: counts, state, connection or progress.
  virtual void QueuesChanged(SHORT fromq, SHORT toq) = 0;
  // The table itself changed: queues were loaded, added or removed.
  virtual void QueueTableChanged() = 0;
  // A transfer began or ended.
  virtual void TransferChanged() = 0;
  // totalfilestospool changed.
  virtual void PendingTotalChanged() = 0;
  // A message in a box owned by owner; the button the user pressed.
  virtual int Tell(HWND owner, UINT style, const char *text) = 0;
  // The LPR library's account of a failed send.
  virtual void TellSendError(LPRINFO *info, DWORD result) = 0;
  // At a start without them: the spool directory and the queue setup file,
  // chosen by the user; false when the user cancelled.
  virtual bool ChooseSpoolDirectory() = 0;
  virtual bool ChooseQueueSetupFile() = 0;
};
// Set once before the engine runs; the view outlives it.
void SetSpoolerView(SpoolerView *view);
SpoolerView &View();
// Formats a message into mbbuffer and tells it (SpoolerView::Tell).
int SpoolerMessage(HWND owner, UINT style, const char *format, ...)
    __attribute__((format(gnu_printf, 3, 4)));
