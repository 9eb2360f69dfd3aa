#include "patch/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_util.h"

namespace vht::patch {

StagedFile::~StagedFile() {
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

bool StagedFile::Create(const std::string& finalPath, mode_t mode) {
  finalPath_ = finalPath;
  temporaryPath_ = TemporaryNameFor(finalPath);
  file_ = FileHandle(::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!file_.IsOpen()) temporaryPath_.clear();
  return file_.IsOpen();
}

bool StagedFile::Commit() {
  // Flushed before the rename: the apply list records the file as done right after.
  int fd = file_.Take();
  bool flushed = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !flushed) return false;
  if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) return false;
  temporaryPath_.clear();
  return true;
}

mode_t PermissionBitsOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0644;
  return st.st_mode & 0777;
}

}  // namespace vht::patch
