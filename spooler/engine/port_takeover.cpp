// Taking a port file over: the scan on the main thread and the watch thread of
// the spool directory both rename a queue's port file to a takeover name, the
// moment its writer has closed it, before a program printing the next document
// can overwrite it in place.
//
// So that the rename never waits for the main thread or for a list write, every
// port has standby names, chosen ahead by the main thread. Before a port is
// renamed to one, the name and its queue go into the takeover journal beside
// the list file: should the program end before the list file names the file,
// the next start finds the file's queue there. The main thread then queues what
// was taken over, writes the list file once for all of it, and chooses new
// standby names. The port table is shared by the two threads under one lock;
// the lists themselves stay with the main thread.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"

namespace {

// Names kept ready per port: so many jobs can follow each other into a port
// while the main thread is busy (writing the list file, say), and none waits
// for it.
constexpr size_t kStandbyNames = 4;

struct PortSlot {
  char spoolfile[80];
  char port[kPortRoom];
  std::vector<std::string> standby;  // the next jobs' names, first first
  bool journaled;                    // the first standby name is in the journal
  std::vector<std::string> taken;    // renamed to, not yet queued by the main thread
};

class SlotLock {
public:
  SlotLock() { EnterCriticalSection(&section_.cs); }
  ~SlotLock() { LeaveCriticalSection(&section_.cs); }
  SlotLock(const SlotLock &) = delete;
  SlotLock &operator=(const SlotLock &) = delete;

private:
  struct Section {
    Section() { InitializeCriticalSection(&cs); }
    CRITICAL_SECTION cs;
  };
  static inline Section section_;
};

std::vector<PortSlot> slots;  // under SlotLock

PortSlot *FindSlot(const char *spoolfile) {
  for (PortSlot &slot : slots) {
    if (lstrcmpiA(slot.spoolfile, spoolfile) == 0) return &slot;
  }
  return nullptr;
}

TakeoverResult Outcome(DWORD error) {
  return error == ERROR_SHARING_VIOLATION ? kTakeoverHeld : kTakeoverNone;
}

// One line "<takeover name> <local spool file>" at the journal's end. Under
// SlotLock. A process that is killed leaves what it wrote with the system.
bool AppendToJournal(const char *name, const char *spoolfile) {
  char path[MAX_PATH];
  TakeoverJournalPath(path, sizeof path);
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char line[120];
  const int length = snprintf(line, sizeof line, "%s %s\r\n", name, spoolfile);
  DWORD written = 0;
  const bool ok = length > 0 && static_cast<size_t>(length) < sizeof line &&
                  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr) &&
                  written == static_cast<DWORD>(length);
  CloseHandle(file);
  return ok;
}

// Whether a journal line may still be the only record of a file: a rename is
// under way, or a renamed file is not queued yet.
bool JournalStillNeeded() {
  for (const PortSlot &slot : slots) {
    if (slot.journaled || !slot.taken.empty()) return true;
  }
  return false;
}

// Takes the files renamed since the last look off the port table: pairs of
// local spool file and takeover name.
std::vector<std::pair<std::string, std::string>> CollectTaken() {
  SlotLock lock;
  std::vector<std::pair<std::string, std::string>> taken;
  for (PortSlot &slot : slots) {
    for (const std::string &name : slot.taken) taken.emplace_back(slot.spoolfile, name);
    slot.taken.clear();
  }
  return taken;
}

}  // namespace

void RefreshPortSlots() {
  {
    SlotLock lock;
    std::vector<PortSlot> fresh;
    for (SHORT q = 0; q < queuenum; q++) {
      PortSlot slot{};
      lstrcpynA(slot.spoolfile, queues[q].spoolfile, sizeof slot.spoolfile);
      if (!FormPortName(slot.spoolfile, slot.port)) continue;
      if (PortSlot *old = FindSlot(slot.spoolfile)) {
        slot.standby.swap(old->standby);
        slot.journaled = old->journaled;
        slot.taken.swap(old->taken);
      }
      fresh.push_back(slot);
    }
    slots.swap(fresh);
  }
  KeepStandbyNames();
  FollowSpoolDirectory();
}

std::vector<PortName> PortNames() {
  SlotLock lock;
  std::vector<PortName> names;
  for (const PortSlot &slot : slots) {
    PortName name{};
    lstrcpyA(name.spoolfile, slot.spoolfile);
    lstrcpyA(name.port, slot.port);
    names.push_back(name);
  }
  return names;
}

void KeepStandbyNames() {
  SlotLock lock;  // the same thread may take it again in UniqueTakeoverName
  for (PortSlot &slot : slots) {
    while (slot.standby.size() < kStandbyNames) {
      char name[13];
      UniqueTakeoverName(name);
      slot.standby.push_back(name);
    }
  }
}

bool IsPortTableName(const char *name) {
  SlotLock lock;
  for (const PortSlot &slot : slots) {
    for (const std::string &standby : slot.standby) {
      if (lstrcmpiA(standby.c_str(), name) == 0) return true;
    }
    for (const std::string &taken : slot.taken) {
      if (lstrcmpiA(taken.c_str(), name) == 0) return true;
    }
  }
  return false;
}

bool HasStandbyName(const char *spoolfile) {
  SlotLock lock;
  const PortSlot *slot = FindSlot(spoolfile);
  return slot != nullptr && !slot->standby.empty();
}

TakeoverResult TryTakeover(const char *spoolfile) {
  SlotLock lock;
  PortSlot *slot = FindSlot(spoolfile);
  if (slot == nullptr || slot->standby.empty()) return kTakeoverNone;
  const std::string &name = slot->standby.front();
  if (!HasContent(slot->port)) return kTakeoverNone;  // taken over already, or nothing printed
  if (!slot->journaled) {
    // Without its journal line a renamed file could not find its queue after
    // a crash; the port then waits for the main thread's scan.
    if (!AppendToJournal(name.c_str(), slot->spoolfile)) return kTakeoverNone;
    slot->journaled = true;
  }
  // A writer inside the platform holds the file open; only a file that nobody
  // has open can be opened without sharing.
  HANDLE file = CreateFileA(slot->port, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Outcome(GetLastError());
  LARGE_INTEGER size{};
  const bool content = GetFileSizeEx(file, &size) && size.QuadPart > 0;
  CloseHandle(file);
  if (!content) return kTakeoverNone;
  char path[MAX_PATH];
  SpoolPath(path, sizeof path, name.c_str());
  const bool moved = MoveFileA(slot->port, path);
  const DWORD error = GetLastError();
  if (!moved && error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
    return Outcome(error);
  }
  // A file made under the name meanwhile (by someone else) takes the name away.
  if (moved) slot->taken.push_back(name);
  slot->standby.erase(slot->standby.begin());
  slot->journaled = false;
  return moved ? kTakeoverDone : kTakeoverNone;
}

std::vector<std::string> QueueTakenOver() {
  std::vector<std::string> disabled;
  const auto taken = CollectTaken();
  if (taken.empty()) return disabled;
  {
    PendingListBatch batch;
    for (const auto &[spoolfile, name] : taken) {
      const SHORT q = FindQueue(spoolfile.c_str());
      // A queue gone meanwhile: the journal gives the file to it at the next start.
      if (q < 0 || EnqueueSpoolFile(q, name.c_str()) != 0) continue;
      BeginSettling(queues[q].hspoolqtail);
      if (!queues[q].enabled) disabled.push_back(spoolfile);
    }
  }
  StartSettleCheck();
  if (PendingListCurrent()) {
    SlotLock lock;
    // The list file names every file taken over: the journal's lines are done with.
    if (!JournalStillNeeded()) ClearTakeoverJournal();
  }
  return disabled;
}

LRESULT OnTakeoverNotice() {
  if (windowdestroyed) return 0;
  KeepStandbyNames();
  AskToEnableQueues(QueueTakenOver());
  return 1;
}
