// Pending spool files: one first-in, first-out list per queue, and the pending
// list file in the spool directory that carries the lists and the queues'
// enabled states across a restart. The file is rewritten whenever a list or an
// enabled state changes (once per batch of changes), as a new file that
// replaces the old one, so that a crash at any moment leaves one complete list
// on disk. A file taken off a list is deleted before that rewrite: a crash in
// between leaves a name whose file is gone (the next start says so), never a
// file that no list names.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine.h"

SHORT totalfilestospool = 0;
SHORT pendinglistloaded = 0;

namespace {

// Nonzero while LoadSpoolfiles reads the file: the lists are being rebuilt from
// it and must not replace it half-way.
SHORT loadingspoolfiles = 0;
// Open batches, and whether one of them changed a list or a state.
int batchdepth = 0;
bool listchanged = false;
// Why the last write of the list file failed; 0 after a success. And whether
// the user has been told since.
DWORD listerror = 0;
bool listerrortold = false;

// The pending list file (ext ".SPL") or the new file that replaces it (".SPN").
void PendingListPath(char *path, size_t size, const char *ext) {
  char base[13];
  lstrcpynA(base, modulename, sizeof base);
  char *dot = strrchr(base, '.');
  if (dot != nullptr) *dot = '\0';
  snprintf(path, size, "%s%s%s", ws_spooldir, base, ext);
}

bool IsRegularFile(const char *path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// One line of at most 79 characters without its line end into line (room 80).
// A longer line is consumed whole and reported as too long. False at the end.
bool ReadListLine(FILE *file, char *line, bool *toolong) {
  *toolong = false;
  if (fgets(line, 80, file) == nullptr) return false;
  size_t len = strlen(line);
  if (len > 0 && line[len - 1] == '\n') {
    line[len - 1] = '\0';
    return true;
  }
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n') *toolong = true;
  return true;
}

}  // namespace

void SpoolPath(char *path, size_t size, const char *name) {
  snprintf(path, size, "%s%s", ws_spooldir, name);
}

bool IsPendingFile(const char *name) {
  for (SHORT q = 0; q < queuenum; q++) {
    for (spoolfileq *node = queues[q].hspoolqroot; node != nullptr; node = node->next) {
      if (lstrcmpiA(node->spoolfile, name) == 0) return true;
    }
  }
  return false;
}

namespace {

// The queue's local spool file name for each takeover name in the journal;
// the last line of a name counts.
std::vector<std::pair<std::string, std::string>> ReadTakeoverJournal() {
  std::vector<std::pair<std::string, std::string>> lines;
  char path[MAX_PATH];
  TakeoverJournalPath(path, sizeof path);
  FILE *file = fopen(path, "r");
  if (file == nullptr) return lines;
  char line[80];
  bool toolong;
  while (ReadListLine(file, line, &toolong)) {
    char name[80], spoolfile[80];
    if (!toolong && sscanf(line, "%79s %79s", name, spoolfile) == 2) {
      lines.emplace_back(name, spoolfile);
    }
  }
  fclose(file);
  return lines;
}

// The queue the journal gives the takeover file name to; -1 when none.
SHORT JournaledQueue(const std::vector<std::pair<std::string, std::string>> &journal,
                     const char *name) {
  for (auto line = journal.rbegin(); line != journal.rend(); ++line) {
    if (lstrcmpiA(line->first.c_str(), name) == 0) return FindQueue(line->second.c_str());
  }
  return -1;
}

// Takeover files that no list names (the spooler ended between a takeover and
// the rewrite of the list file) are not left behind silently: the journal
// names their queue; without it, with one queue they can only be its files,
// otherwise the user is told once.
void AdoptUnlistedSpoolfiles() {
  char pattern[MAX_PATH];
  SpoolPath(pattern, sizeof pattern, "*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const auto journal = ReadTakeoverJournal();
  std::vector<std::string> unlisted;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsTakeoverFile(found.cFileName) || IsPendingFile(found.cFileName)) continue;
    const SHORT q = JournaledQueue(journal, found.cFileName);
    if (q >= 0) {
      EnqueueSpoolFile(q, found.cFileName);
    } else {
      unlisted.push_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  if (unlisted.empty()) return;
  if (queuenum == 1) {
    for (const std::string &name : unlisted) EnqueueSpoolFile(0, name.c_str());
    return;
  }
  std::string names;
  for (const std::string &name : unlisted) names += (names.empty() ? "" : ", ") + name;
  if (names.size() > 600) names = names.substr(0, 600) + "...";
  SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                 "The spool directory %s holds %d printed file%s that no queue lists: %s. "
                 "%s kept there and not sent.",
                 ws_spooldir, static_cast<int>(unlisted.size()),
                 unlisted.size() == 1 ? "" : "s", names.c_str(),
                 unlisted.size() == 1 ? "It is" : "They are");
}

// Writes every queue's header line and file lines; false when a write failed.
bool WriteLists(FILE *file) {
  bool ok = true;
  for (SHORT q = 0; q < queuenum; q++) {
    ok = fprintf(file, "%s %d %d\n", queues[q].spoolfile, queues[q].filestospool,
                 queues[q].enabled) > 0 && ok;
    for (spoolfileq *node = queues[q].hspoolqroot; node != nullptr; node = node->next) {
      ok = fprintf(file, "%s\n", node->spoolfile) > 0 && ok;
    }
  }
  return ok;
}

}  // namespace

bool IsTakeoverName(const char *name) {
  // "L", then digits (a "P" may follow the "L"), a dot and three digits or
  // capitals, or ".TMP"; 12 characters at most. Only names the takeover forms.
  size_t len = strlen(name);
  if (len < 6 || len > 12 || name[0] != 'L') return false;
  const char *dot = strchr(name, '.');
  if (dot == nullptr || strlen(dot) != 4 || dot - name > 8) return false;
  const char *digits = name[1] == 'P' ? name + 2 : name + 1;
  if (digits == dot) return false;
  for (const char *c = digits; c < dot; c++) {
    if (!isdigit(static_cast<unsigned char>(*c))) return false;
  }
  for (const char *c = dot + 1; *c; c++) {
    if (!isdigit(static_cast<unsigned char>(*c)) && !isupper(static_cast<unsigned char>(*c))) {
      return false;
    }
  }
  return true;
}

bool IsTakeoverFile(const char *name) { return IsTakeoverName(name) && FindQueue(name) < 0; }

bool KeepPendingListCurrent() {
  listchanged = true;
  if (batchdepth > 0 || !pendinglistloaded || loadingspoolfiles) return true;
  if (SaveSpoolfiles()) return true;
  // Tried again at the next change. Told once, when files are pending.
  if (!listerrortold && totalfilestospool > 0) {
    PostMessageA(hwnd, WM_LISTUNWRITTEN, 0, 0);
    listerrortold = true;
  }
  return false;
}

bool PendingListCurrent() { return !listchanged; }

void TakeoverJournalPath(char *path, size_t size) { PendingListPath(path, size, ".SPJ"); }

void ClearTakeoverJournal() {
  char path[MAX_PATH];
  TakeoverJournalPath(path, sizeof path);
  DeleteFileA(path);
}

void OnListUnwritten() {
  char path[MAX_PATH];
  PendingListPath(path, sizeof path, ".SPL");
  SpoolerMessage(hwnd, MB_OK | MB_ICONEXCLAMATION,
                 "The list of pending spool files %s cannot be written: %s. Files printed now "
                 "are kept in the spool directory, but a restart may not find them.",
                 path, ErrorText(listerror));
}

PendingListBatch::PendingListBatch() { batchdepth++; }

PendingListBatch::~PendingListBatch() {
  if (--batchdepth == 0 && listchanged) KeepPendingListCurrent();
}

SHORT FindQueue(const char *spoolfile) {
  for (SHORT q = 0; q < queuenum; q++) {
    if (lstrcmpiA(queues[q].spoolfile, spoolfile) == 0) return q;
  }
  return -1;
}

void RemoveSpoolNode(SHORT qnum, spoolfileq *node) {
  qlist &q = queues[qnum];
  spoolfileq *before = nullptr;
  for (spoolfileq *n = q.hspoolqroot; n != node; n = n->next) {
    if (n == nullptr) return;
    before = n;
  }
  (before == nullptr ? q.hspoolqroot : before->next) = node->next;
  if (q.hspoolqtail == node) q.hspoolqtail = before;
  totalfilestospool--;
  q.filestospool--;
  // The library may still have the file open: it then goes when the transfer
  // ends.
  if (!ReleaseTransferNode(node)) {
    char path[MAX_PATH];
    SpoolPath(path, sizeof path, node->spoolfile);
    DeleteFileA(path);
  }
  delete node;
  KeepPendingListCurrent();
  View().QueuesChanged(qnum, qnum);
  View().PendingTotalChanged();
}

SHORT EnqueueSpoolFile(SHORT qnum, const char *spoolfile) {
  spoolfileq *node = new (std::nothrow) spoolfileq{};
  qlist &q = queues[qnum];
  if (node == nullptr) {
    SpoolerMessage(hwnd, MB_OK | MB_ICONSTOP,
                   "No memory to queue the spool file %s of queue %s. It stays in the spool "
                   "directory.",
                   spoolfile, q.spoolfile);
    return -1;
  }
  totalfilestospool++;
  q.filestospool++;
  node->qnum = qnum;
  lstrcpynA(node->spoolfile, spoolfile, sizeof node->spoolfile);
  node->next = nullptr;
  node->state = kSpoolReady;
  if (q.hspoolqroot == nullptr) {
    q.hspoolqroot = node;
  } else {
    q.hspoolqtail->next = node;
  }
  q.hspoolqtail = node;
  View().PendingTotalChanged();
  View().QueuesChanged(qnum, qnum);
  KeepPendingListCurrent();
  PostMessageA(hwnd, WM_SENDSPOOL, 0, 0);
  return 0;
}

SHORT GetTopSpoolFile(SHORT qnum, char *filename, SHORT pop) {
  spoolfileq *node = queues[qnum].hspoolqroot;
  if (node == nullptr) return -1;
  if (filename != nullptr) lstrcpyA(filename, node->spoolfile);
  if (pop) RemoveSpoolNode(qnum, node);
  return 0;
}

SHORT PurgeSpoolFiles() {
  PendingListBatch batch;
  SHORT count = 0;
  for (SHORT q = 0; q < queuenum; q++) {
    while (GetTopSpoolFile(q, nullptr, 1) == 0) count++;
  }
  return count;
}

SHORT DelSpoolfile(SHORT fromq, SHORT toq, SHORT all) {
  const SHORT sending = TransferQueue();
  if (sending >= 0 && sending >= fromq && sending <= toq) {
    if (SpoolerMessage(hwnd, MB_YESNO | MB_ICONQUESTION,
                       "This will delete the currently active spool file. Shall the running "
                       "spool job be terminated?") != IDYES) {
      return 0;
    }
    KillLPRTask(0);
  }
  PendingListBatch batch;
  for (SHORT q = fromq; q <= toq && q < queuenum; q++) {
    if (all) {
      while (queues[q].filestospool != 0 && GetTopSpoolFile(q, nullptr, 1) == 0) {
      }
    } else {
      GetTopSpoolFile(q, nullptr, 1);
    }
  }
  View().QueuesChanged(fromq, toq);
  return 1;
}

SHORT SaveSpoolfiles() {
  char path[MAX_PATH], newpath[MAX_PATH];
  PendingListPath(path, sizeof path, ".SPL");
  PendingListPath(newpath, sizeof newpath, ".SPN");
  FILE *file = fopen(newpath, "w");
  if (file == nullptr) {
    listerror = _doserrno;
    return 0;
  }
  // One write for the whole list, not one a line.
  setvbuf(file, nullptr, _IOFBF, 64 * 1024);
  const bool listed = WriteLists(file);
  DWORD error = ERROR_DISK_FULL;
  // A list that could not be written whole never replaces the last complete one.
  if (!CloseToDisk(file, &error) || !listed || !ReplaceWithNewFile(newpath, path, &error)) {
    DeleteFileA(newpath);
    listerror = error;
    return 0;
  }
  listchanged = false;
  listerror = 0;
  listerrortold = false;
  return 1;
}

SHORT LoadSpoolfiles() {
  char path[MAX_PATH];
  PendingListPath(path, sizeof path, ".SPL");
  FILE *file = fopen(path, "r");
  SHORT result = 0;
  if (file != nullptr) {
    loadingspoolfiles = 1;
    result = 1;
    int disabledwithfiles = 0;
    int ignored = 0;
    char line[80];
    bool toolong;
    while (result == 1 && ReadListLine(file, line, &toolong)) {
      char name[80] = "";
      int count = 0, flag = 1;
      if (toolong || sscanf(line, "%79s %d %d", name, &count, &flag) < 1) continue;
      if (count < 0) count = 0;
      SHORT qnum = FindQueue(name);
      if (qnum < 0 && count > 0) {
        SpoolerMessage(hwnd, MB_OK,
                       "There are %d spool files for the queue %s, but this queue is undefined "
                       "in the TOLVANE queue setup file. They are deleted.",
                       count, name);
      }
      if (qnum >= 0) queues[qnum].enabled = flag != 0 ? 1 : 0;
      for (int i = 0; i < count; i++) {
        if (!ReadListLine(file, line, &toolong)) {
          result = 0;
          break;
        }
        // The list file is outside input: only a takeover name, never a path or
        // another file of the directory, is deleted or queued.
        if (toolong || !IsTakeoverFile(line)) {
          ignored++;
          continue;
        }
        char spoolpath[MAX_PATH];
        SpoolPath(spoolpath, sizeof spoolpath, line);
        if (IsPendingFile(line)) continue;
        if (qnum < 0) {
          DeleteFileA(spoolpath);
        } else if (IsRegularFile(spoolpath)) {
          EnqueueSpoolFile(qnum, line);
        } else {
          SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                         "The spool file %s belonging to queue %s could not be found.", spoolpath,
                         queues[qnum].spoolfile);
        }
      }
      if (qnum >= 0 && !queues[qnum].enabled && queues[qnum].filestospool > 0) {
        disabledwithfiles++;
      }
    }
    fclose(file);
    loadingspoolfiles = 0;
    if (ignored > 0) {
      SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                     "%d line%s of the pending list file %s %s and %s ignored.", ignored,
                     ignored == 1 ? "" : "s", path,
                     ignored == 1 ? "is not a spool file name" : "are not spool file names",
                     ignored == 1 ? "was" : "were");
    }
    if (result == 1 && disabledwithfiles != 0) {
      const bool one = disabledwithfiles == 1;
      SpoolerMessage(hwnd, MB_OK | MB_ICONINFORMATION,
                     "There %s %d disabled queue%s queued spool files. You have to manually "
                     "enable %s in order to have the spool files sent.",
                     one ? "is" : "are", disabledwithfiles, one ? " that has" : "s that have",
                     one ? "it" : "them");
    }
  }
  pendinglistloaded = 1;
  {
    PendingListBatch batch;
    AdoptUnlistedSpoolfiles();
    KeepPendingListCurrent();
  }
  if (PendingListCurrent()) ClearTakeoverJournal();
  return result;
}
