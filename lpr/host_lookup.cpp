// Host-name lookups that keep the caller's windows alive. The platform's lookup
// blocks its thread, so it runs in a worker thread while the request pumps the
// caller's messages and watches its stop flag.
#include "vorn_internal.h"

#include <ws2tcpip.h>

#include <cstring>
#include <new>

namespace {

constexpr size_t kNameSize = 256;  // a host name has at most 255 characters
constexpr DWORD kWaitMs = 250;

}  // namespace

// What the request and its worker share. A cancelled request returns before the
// worker is done, so whichever of the two finishes last frees the record.
struct HostLookup {
  LONG users;
  HMODULE module;  // keeps the library loaded while the worker runs
  char name[kNameSize];
  int error;       // 0: found
  in_addr address;
  char officialname[kNameSize];
};

namespace {

void ReleaseLookup(HostLookup *lookup) {
  if (InterlockedDecrement(&lookup->users) == 0) delete lookup;
}

void ResolveName(HostLookup *lookup) {
  const hostent *entry = gethostbyname(lookup->name);
  if (entry == nullptr) {
    lookup->error = WSAGetLastError();
    if (lookup->error == 0) lookup->error = WSAHOST_NOT_FOUND;
  } else if (entry->h_addrtype != AF_INET || entry->h_length != sizeof(in_addr) ||
             entry->h_addr_list[0] == nullptr) {
    lookup->error = WSANO_DATA;
  } else {
    std::memcpy(&lookup->address, entry->h_addr_list[0], sizeof(in_addr));
    lstrcpynA(lookup->officialname, entry->h_name ? entry->h_name : "", kNameSize);
  }
}

DWORD WINAPI LookupThread(LPVOID param) {
  auto *lookup = static_cast<HostLookup *>(param);
  HMODULE module = lookup->module;
  ResolveName(lookup);
  ReleaseLookup(lookup);
  FreeLibraryAndExitThread(module, 0);
}

// The worker holds its own reference on the library, so that a library
// unloaded after a cancelled lookup cannot pull the code from under it.
HANDLE StartLookupThread(HostLookup *lookup) {
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&LookupThread), &lookup->module))
    return nullptr;
  HANDLE thread = CreateThread(nullptr, 0, LookupThread, lookup, 0, nullptr);
  if (thread == nullptr) FreeLibrary(lookup->module);
  return thread;
}

// true when the worker is done; false when the request was cancelled first.
bool WaitForLookup(const LPRINFO *request, HANDLE thread) {
  for (;;) {
    LPRBlockingHook(request);
    if (RequestStopped(request)) return false;
    if (MsgWaitForMultipleObjects(1, &thread, FALSE, kWaitMs, QS_ALLINPUT) == WAIT_OBJECT_0)
      return true;
  }
}

}  // namespace

int StartLookup(const char *name, PendingLookup *pending) {
  *pending = PendingLookup{nullptr, nullptr};
  if (std::strlen(name) >= kNameSize) return WSAHOST_NOT_FOUND;
  auto *lookup = new (std::nothrow) HostLookup{};
  if (lookup == nullptr) return WSAENOBUFS;
  lookup->users = 2;
  std::strcpy(lookup->name, name);
  HANDLE thread = StartLookupThread(lookup);
  if (thread == nullptr) {
    delete lookup;
    return WSAENOBUFS;
  }
  *pending = PendingLookup{lookup, thread};
  return 0;
}

int FinishLookup(const LPRINFO *request, PendingLookup *pending, in_addr *address,
                 char *officialname, size_t officialsize) {
  int error = WSAEINTR;
  const HostLookup *lookup = pending->lookup;
  if (WaitForLookup(request, pending->thread)) {
    error = lookup->error;
    if (error == 0) {
      *address = lookup->address;
      if (officialname != nullptr && officialsize > 0)
        lstrcpynA(officialname, lookup->officialname, static_cast<int>(officialsize));
    }
  }
  DropLookup(pending);
  return error;
}

void DropLookup(PendingLookup *pending) {
  if (pending->lookup == nullptr) return;
  CloseHandle(pending->thread);
  ReleaseLookup(pending->lookup);
  *pending = PendingLookup{nullptr, nullptr};
}

int LookupHost(const LPRINFO *request, const char *name, in_addr *address,
               char *officialname, size_t officialsize) {
  if (RequestStopped(request)) return WSAEINTR;
  // A dotted address names itself: the lookup would only echo it back.
  if (inet_pton(AF_INET, name, address) == 1) {
    if (officialname != nullptr && officialsize > 0)
      lstrcpynA(officialname, name, static_cast<int>(officialsize));
    return 0;
  }
  PendingLookup pending;
  const int error = StartLookup(name, &pending);
  return error != 0 ? error : FinishLookup(request, &pending, address, officialname, officialsize);
}
