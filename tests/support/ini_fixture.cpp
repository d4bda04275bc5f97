#include "ini_fixture.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr DWORD kSectionBuffer = 32768;

std::vector<char> ReadSection(const std::string &section, const std::string &file, bool priv) {
  std::vector<char> buf(kSectionBuffer);
  DWORD n = priv ? GetPrivateProfileSectionA(section.c_str(), buf.data(), kSectionBuffer, file.c_str())
                 : GetProfileSectionA(section.c_str(), buf.data(), kSectionBuffer);
  buf.resize(n + 2);
  buf[n] = buf[n + 1] = '\0';
  return buf;
}

}  // namespace

ScopedIniSection::ScopedIniSection(const char *section, const char *file)
    : section_(section), file_(file ? file : ""), private_(file != nullptr) {
  saved_ = ReadSection(section_, file_, private_);
}

ScopedIniSection::~ScopedIniSection() {
  Clear();
  // Key by key: Wine's WriteProfileSection does not reach WIN.INI sections.
  for (const char *entry = saved_.data(); *entry; entry += strlen(entry) + 1) {
    std::string line(entry);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    Set(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
  }
}

void ScopedIniSection::Clear() {
  if (private_)
    WritePrivateProfileStringA(section_.c_str(), nullptr, nullptr, file_.c_str());
  else
    WriteProfileStringA(section_.c_str(), nullptr, nullptr);
}

void ScopedIniSection::Set(const char *key, const char *value) {
  if (private_)
    WritePrivateProfileStringA(section_.c_str(), key, value, file_.c_str());
  else
    WriteProfileStringA(section_.c_str(), key, value);
}

bool ScopedIniSection::Has(const char *key) const {
  return Read(key, "\x01") != "\x01";
}

std::string ScopedIniSection::Get(const char *key) const { return Read(key, ""); }

std::string ScopedIniSection::Read(const char *key, const char *dflt) const {
  char buf[1024];
  if (private_)
    GetPrivateProfileStringA(section_.c_str(), key, dflt, buf, sizeof buf, file_.c_str());
  else
    GetProfileStringA(section_.c_str(), key, dflt, buf, sizeof buf);
  return buf;
}

std::string WindowsDirectoryFile(const char *name) {
  char dir[MAX_PATH];
  UINT n = GetWindowsDirectoryA(dir, sizeof dir);
  std::string path(dir, n < sizeof dir ? n : 0);
  return path + "\\" + name;
}
