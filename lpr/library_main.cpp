// Library-wide state of VORN.DLL and its load routine.
#include "vorn_internal.h"

HINSTANCE DLLInstance;
SHORT LPRjobcount = 1;
SHORT debug;
int blocksize;
const BYTE version[4] = {0x01, 0x00, 0x00, 0xFF};
tRegistration registration[kRegistrations];
CRITICAL_SECTION vornlock;

namespace {

constexpr int kDefaultBlockSize = 65536;
constexpr int kMinBlockSize = 1024;
constexpr int kMaxBlockSize = 1048576;

// One block of a data file is held in memory while it is sent: at least 1 KiB
// so that a job does not crawl, at most 1 MiB.
int ReadBlockSize() {
  const int stored = static_cast<int>(
      GetPrivateProfileIntA(kVornSection, "BlockSize", kDefaultBlockSize, kVornIni));
  if (stored < kMinBlockSize) return kMinBlockSize;
  return stored > kMaxBlockSize ? kMaxBlockSize : stored;
}

BOOL LIBMAIN(HINSTANCE instance) {
  InitializeCriticalSection(&vornlock);
  OpenVornIniLock();
  for (tRegistration &entry : registration) entry = tRegistration{};
  DLLInstance = instance;
  LPRjobcount = ReadJobCounter();
  VornIniLock lock;
  debug = GetPrivateProfileIntA(kVornSection, "Debug", 0, kVornIni) != 0;
  blocksize = ReadBlockSize();
  return TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return LIBMAIN(instance);
  if (reason == DLL_PROCESS_DETACH) {
    CloseVornIniLock();
    DeleteCriticalSection(&vornlock);
  }
  return TRUE;
}

extern "C" const BYTE *WINAPI LPRVERSION(void) { return version; }
