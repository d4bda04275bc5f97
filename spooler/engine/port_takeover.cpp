// Taking a port file over: the scan on the main thread and the watch thread of
// the spool directory both rename a queue's port file to a takeover name. The
// name is reserved first: it joins the queue's list and the list file is
// written, so that the list on disk names the file before the port is free for
// the next job. Only then may either thread rename the port to it. The port
// table and the reserved names are shared by the two threads under one lock;
// the lists themselves stay with the main thread.
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"

namespace {

struct PortSlot {
  char spoolfile[80];
  char port[kPortRoom];
  char reserved[13];          // a takeover name the list file names; "" when none
  char reservedpath[MAX_PATH];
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

std::vector<PortSlot> slots;          // under SlotLock
std::vector<std::string> unpublished;  // main thread: reserved, list file not yet written

PortSlot *FindSlot(const char *spoolfile) {
  for (PortSlot &slot : slots) {
    if (lstrcmpiA(slot.spoolfile, spoolfile) == 0) return &slot;
  }
  return nullptr;
}

spoolfileq *FindNode(SHORT q, const char *name) {
  for (spoolfileq *node = queues[q].hspoolqroot; node != nullptr; node = node->next) {
    if (lstrcmpiA(node->spoolfile, name) == 0) return node;
  }
  return nullptr;
}

TakeoverResult Outcome(DWORD error) {
  return error == ERROR_SHARING_VIOLATION ? kTakeoverHeld : kTakeoverNone;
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
      if (const PortSlot *old = FindSlot(slot.spoolfile)) {
        lstrcpyA(slot.reserved, old->reserved);
        lstrcpyA(slot.reservedpath, old->reservedpath);
      }
      fresh.push_back(slot);
    }
    slots.swap(fresh);
  }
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

bool ReserveTakeover(SHORT q) {
  if (HasReservation(queues[q].spoolfile)) return true;
  for (const std::string &name : unpublished) {
    if (FindNode(q, name.c_str()) != nullptr) return true;
  }
  char name[13];
  UniqueTakeoverName(name);
  if (EnqueueSpoolFile(q, name) != 0) return false;
  spoolfileq *node = queues[q].hspoolqtail;
  node->state = kSpoolReserved;
  node->changedat = GetTickCount();
  unpublished.push_back(name);
  StartSettleCheck();
  return true;
}

void PublishReservations() {
  // Should the list file not be written (a full disk), the port is taken over
  // all the same: the next job would otherwise overwrite the file in it.
  KeepPendingListCurrent();
  std::vector<std::string> names;
  names.swap(unpublished);
  SlotLock lock;
  for (const std::string &name : names) {
    for (SHORT q = 0; q < queuenum; q++) {
      if (FindNode(q, name.c_str()) == nullptr) continue;
      PortSlot *slot = FindSlot(queues[q].spoolfile);
      if (slot == nullptr) continue;
      lstrcpyA(slot->reserved, name.c_str());
      SpoolPath(slot->reservedpath, sizeof slot->reservedpath, slot->reserved);
    }
  }
}

TakeoverResult TryTakeover(const char *spoolfile) {
  SlotLock lock;
  PortSlot *slot = FindSlot(spoolfile);
  if (slot == nullptr || slot->reserved[0] == '\0') return kTakeoverNone;
  // A writer inside the platform holds the file open; only a file that nobody
  // has open can be opened without sharing.
  HANDLE file = CreateFileA(slot->port, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Outcome(GetLastError());
  LARGE_INTEGER size{};
  const bool content = GetFileSizeEx(file, &size) && size.QuadPart > 0;
  CloseHandle(file);
  if (!content) return kTakeoverNone;
  if (!MoveFileA(slot->port, slot->reservedpath)) return Outcome(GetLastError());
  slot->reserved[0] = '\0';
  return kTakeoverDone;
}

bool HasReservation(const char *spoolfile) {
  SlotLock lock;
  const PortSlot *slot = FindSlot(spoolfile);
  return slot != nullptr && slot->reserved[0] != '\0';
}

bool CancelReservation(const char *name) {
  for (auto at = unpublished.begin(); at != unpublished.end(); ++at) {
    if (lstrcmpiA(at->c_str(), name) == 0) {
      unpublished.erase(at);
      return true;
    }
  }
  SlotLock lock;
  for (PortSlot &slot : slots) {
    if (lstrcmpiA(slot.reserved, name) == 0) {
      slot.reserved[0] = '\0';
      return true;
    }
  }
  return false;
}

bool DropReservation(SHORT q, spoolfileq *node) {
  if (node->state != kSpoolReserved || !CancelReservation(node->spoolfile)) return false;
  node->state = kSpoolReady;  // withdrawn: no file under its name to delete
  RemoveSpoolNode(q, node);
  return true;
}

void DropUnusedReservations() {
  PendingListBatch batch;
  for (SHORT q = 0; q < queuenum; q++) {
    for (spoolfileq *node = queues[q].hspoolqroot, *next; node != nullptr; node = next) {
      next = node->next;
      DropReservation(q, node);
    }
  }
}

LRESULT OnReserveRequest(const char *spoolfile) {
  SHORT q = FindQueue(spoolfile);
  if (q < 0 || windowdestroyed || !ReserveTakeover(q)) return 0;
  PublishReservations();
  return 1;
}
