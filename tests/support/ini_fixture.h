// Test fixtures for WIN.INI sections and private INI files: a test sets the
// values it needs through the platform's profile functions, and the section is
// put back as it was when the fixture goes out of scope.
#pragma once

#include <string>
#include <vector>

class ScopedIniSection {
public:
  // file == nullptr: the section of WIN.INI; otherwise a private INI file
  // (a bare name lives in the Windows directory, as the platform has it).
  explicit ScopedIniSection(const char *section, const char *file = nullptr);
  ~ScopedIniSection();
  ScopedIniSection(const ScopedIniSection &) = delete;
  ScopedIniSection &operator=(const ScopedIniSection &) = delete;

  void Clear();                                   // removes every key of the section
  void Set(const char *key, const char *value);   // value == nullptr removes the key
  std::string Get(const char *key) const;         // "" when missing
  bool Has(const char *key) const;

private:
  std::string Read(const char *key, const char *dflt) const;

  std::string section_;
  std::string file_;
  bool private_;
  std::vector<char> saved_;  // key=value\0 ... \0\0, as the profile functions give it
};

// Path of a private INI file as the profile functions resolve a bare name.
std::string WindowsDirectoryFile(const char *name);
