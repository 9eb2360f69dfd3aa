// A temporary folder for one test, removed with everything in it when the test ends.
// Where a path guard is installed, the folder is one of the places the test may change.
#pragma once

#include <string>

namespace vht::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `path()` joined with a relative path.
  std::string operator/(const std::string& relative) const;
  // Writes `content` to a file below the folder, creating the folders on the way.
  std::string Write(const std::string& relative, const std::string& content) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace vht::test
