// VORN.DLL loaded by a test itself, after it has set VORN.INI: the keys read
// when the library loads (Debug, BlockSize) then take the test's values.
#pragma once

#include <windows.h>

#include "vorn.h"

using RequestFunction = DWORD(WINAPI *)(LPRINFO *);

class LoadedVorn {
public:
  LoadedVorn() : dll_(LoadLibraryA("VORN.DLL")) {}
  ~LoadedVorn() { FreeLibrary(dll_); }
  LoadedVorn(const LoadedVorn &) = delete;
  LoadedVorn &operator=(const LoadedVorn &) = delete;

  bool loaded() const { return dll_ != nullptr; }
  // A request entry point by name.
  RequestFunction Function(const char *name) const {
    // FARPROC goes through the generic function pointer type to become the real one.
    return reinterpret_cast<RequestFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(dll_, name)));
  }

private:
  HMODULE dll_;
};
