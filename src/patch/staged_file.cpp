#include "patch/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/env.h"
#include "base/file_util.h"

namespace vht::patch {

StagedFile::~StagedFile() {
  if (!temporaryPath_.empty()) Env::Default()->Unlink(temporaryPath_);
}

bool StagedFile::Create(const std::string& finalPath, mode_t mode) {
  finalPath_ = finalPath;
  temporaryPath_ = TemporaryNameFor(finalPath);
  file_ = FileHandle(Env::Default()->Open(temporaryPath_, O_WRONLY | O_CREAT | O_TRUNC, mode));
  if (!file_.IsOpen()) temporaryPath_.clear();
  return file_.IsOpen();
}

bool StagedFile::Commit() {
  // Flushed before the rename: the apply list records the file as done right after.
  Env* env = Env::Default();
  int fd = file_.Take();
  bool flushed = env->SyncData(fd);
  if (!env->Close(fd) || !flushed) return false;
  if (!env->Rename(temporaryPath_, finalPath_)) return false;
  temporaryPath_.clear();
  return true;
}

mode_t PermissionBitsOf(int fd) {
  struct stat st {};
  if (!Env::Default()->Stat(fd, &st)) return 0644;
  return st.st_mode & 0777;
}

}  // namespace vht::patch
