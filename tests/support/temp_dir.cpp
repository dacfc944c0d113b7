/*
 * Gives a test its own folder on disk and a temporary change to an environment variable, each set
 * up by a constructor and undone by the matching destructor.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qimtest {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "qim-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs the string's writable buffer.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Join(const std::string& rel) const {
  std::string r = rel;
  for (char& c : r)
    if (c == '\\') c = '/';
  return path_ + "/" + r;
}

std::string TempDir::WriteFile(const std::string& rel, const std::string& bytes) const {
  std::string full = Join(rel);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string TempDir::ReadFile(const std::string& rel) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(Join(rel), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  // Kept apart from old_ so that a variable set to "" is not restored as unset.
  had_old_ = old != nullptr;
  if (had_old_) old_ = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_old_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace qimtest
