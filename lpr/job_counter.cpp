// The job counter in VORN.INI. Every process that loads the library shares the
// one counter, so each job takes its number from the file and stores the next
// one while it holds a mutex that all processes see: no two jobs get the same
// number, and no process rewrites the file from an old copy of it.
#include "vorn_internal.h"

#include <cstdio>

namespace {

constexpr const char *kJobNumberKey = "jobnumber";
constexpr const char *kIniMutexName = "VORN.DLL VORN.INI";
constexpr int kFirstJob = 1;
constexpr int kJobLimit = 1000;  // job numbers run 1..999

HANDLE inimutex;

// Job numbers name the job files with three digits: a stored value outside
// 0..999 (edited by hand, or from another program) starts again at 1.
SHORT StoredJobNumber(SHORT missing) {
  const int stored =
      static_cast<int>(GetPrivateProfileIntA(kVornSection, kJobNumberKey, missing, kVornIni));
  if (stored < 0 || stored >= kJobLimit) return kFirstJob;
  return static_cast<SHORT>(stored);
}

}  // namespace

void OpenVornIniLock() { inimutex = CreateMutexA(nullptr, FALSE, kIniMutexName); }

void CloseVornIniLock() {
  if (inimutex != nullptr) CloseHandle(inimutex);
  inimutex = nullptr;
}

// Without the named mutex (it could not be made) the lock still holds among
// the threads of this process.
VornIniLock::VornIniLock() {
  if (inimutex == nullptr) {
    EnterCriticalSection(&vornlock);
    return;
  }
  // WAIT_ABANDONED: a process died holding it; the file is whole all the same,
  // since each write replaces it in one go.
  WaitForSingleObject(inimutex, INFINITE);
}

VornIniLock::~VornIniLock() {
  if (inimutex == nullptr)
    LeaveCriticalSection(&vornlock);
  else
    ReleaseMutex(inimutex);
}

SHORT ReadJobCounter() {
  VornIniLock lock;
  return StoredJobNumber(kFirstJob);
}

SHORT TakeJobNumber() {
  VornIniLock lock;
  // The profile functions keep a copy of the file per process: drop it, so that
  // what other processes wrote since is read.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, kVornIni);
  const SHORT job = StoredJobNumber(LPRjobcount);
  LPRjobcount = job + 1 >= kJobLimit ? kFirstJob : job + 1;
  char text[8];
  snprintf(text, sizeof text, "%d", LPRjobcount);
  WritePrivateProfileStringA(kVornSection, kJobNumberKey, text, kVornIni);
  return job;
}
