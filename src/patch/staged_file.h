// A new file written under a temporary name beside its final path and renamed over that
// path only by Commit, so that a failed or stopped write never leaves a partial file under
// the final name. Owned by the applier writing it, on that applier's thread; destroying an
// uncommitted file removes the temporary.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <string>

#include "patch/file_io.h"

namespace vht::patch {

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates (truncating) the temporary for `finalPath` with permission bits `mode`.
  // False with errno set when it cannot be created.
  bool Create(const std::string& finalPath, mode_t mode);
  // Appends `size` bytes and starts their write-back at once, so that the flush in Commit
  // finds little left to wait for. Returns the count written (errno tells why it is short).
  size_t Append(const void* data, size_t size);
  // Closes the temporary and renames it over the final path. False with errno set.
  bool Commit();

  int fd() const { return file_.fd(); }
  int64_t appended() const { return appended_; }

 private:
  FileHandle file_;
  std::string finalPath_;
  std::string temporaryPath_;
  int64_t appended_ = 0;
};

// Permission bits of an open file, for a new version that keeps its old file's mode.
mode_t PermissionBitsOf(int fd);

}  // namespace vht::patch
