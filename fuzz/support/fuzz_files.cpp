/*
 * Makes one scratch folder per process on the first call to ScratchFolder, in /dev/shm when it is
 * writable and otherwise /tmp, and installs a path guard that allows only that folder and traps on
 * anything else. The folder and its content are removed when the static Scratch is destroyed at
 * process exit.
 */
#include "support/fuzz_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "base/file_util.h"
#include "support/path_guard/path_guard.h"

namespace vht::fuzz {
namespace {

struct Scratch {
  Scratch() {
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/vht-fuzz-XXXXXX");
    // mkdtemp fills in the XXXXXX within pattern's own buffer, so pattern then holds the real
    // folder name.
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    folder = pattern;
    test::InstallPathGuard([](const std::string& what) {
      std::fprintf(stderr, "path guard: %s\n", what.c_str());
      __builtin_trap();
    });
    test::InstalledPathGuard()->Allow(folder);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};

}  // namespace

const std::string& ScratchFolder() {
  // Function-local static: built on the first call only.
  static Scratch scratch;
  return scratch.folder;
}

std::string ScratchPath(const std::string& relative) {
  std::string path = ScratchFolder() + "/" + relative;
  CreateParentFolders(path);
  return path;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) __builtin_trap();
  std::fclose(f);
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  // Stops at count - 1 cuts, so the last part keeps any further NULs: "a\0b\0c" with count 2 gives
  // "a" and "b\0c". A count of 0 or 1 returns the whole input as one part.
  while (parts.size() + 1 < count) {
    size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    parts.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  parts.push_back(rest);
  return parts;
}

}  // namespace vht::fuzz
