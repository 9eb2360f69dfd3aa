/*
 * Makes a uniquely named folder under the system temporary folder, registers it with the path
 * guard while it lives, and removes it with all its contents on destruction; Write and Read build
 * their paths with operator/, which only joins strings.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/path_guard/path_guard.h"

namespace vht::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vht-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so afterwards `pattern` holds the path of the
  // folder it created.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  AllowFixtureFolder(path_);
}

TempDir::~TempDir() {
  ForgetFixtureFolder(path_);
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path full = *this / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full.string();
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vht::test
