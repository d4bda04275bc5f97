// What the spooler's tests share: the real main window (created once per test
// program, hidden), a fresh spool directory for every test, and an empty queue
// table at the start of every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine.h"
#include "ui.h"

// One key of WIN.INI, put back as it was (or removed) when the scope ends.
class ScopedProfileKey {
public:
  ScopedProfileKey(const char *section, const char *key);
  ~ScopedProfileKey();
  ScopedProfileKey(const ScopedProfileKey &) = delete;
  ScopedProfileKey &operator=(const ScopedProfileKey &) = delete;
  void Set(const char *value);  // nullptr removes the key

private:
  std::string section_, key_, value_;
  bool had_;
};

class SpoolerTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The full path of a file in this test's spool directory.
  static std::string SpoolPath(const char *name);
  // Handles the messages waiting in the thread's queue.
  static void Pump();
  // A queue definition as the setup file or the queue dialog gives it.
  static qlist Queue(const char *qname, const char *host, const char *spoolfile,
                     char type = 'f', SHORT bannerpage = 1);
};
