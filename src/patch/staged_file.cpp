#include "patch/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/env.h"
#include "base/file_util.h"

namespace vht::patch {
namespace {

// Large appends go out in parts of this size, so that the disk starts on the first while
// the next is still being copied.
constexpr size_t kWriteBackChunk = size_t{4} << 20;

}  // namespace

StagedFile::~StagedFile() {
  if (!temporaryPath_.empty()) Env::Default()->Unlink(temporaryPath_);
}

bool StagedFile::Create(const std::string& finalPath, mode_t mode) {
  finalPath_ = finalPath;
  temporaryPath_ = TemporaryNameFor(finalPath);
  file_ = FileHandle(Env::Default()->Open(temporaryPath_, O_WRONLY | O_CREAT | O_TRUNC, mode));
  appended_ = 0;
  if (!file_.IsOpen()) temporaryPath_.clear();
  return file_.IsOpen();
}

size_t StagedFile::Append(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    size_t chunk = std::min(size - done, kWriteBackChunk);
    size_t written = WriteUpTo(file_.fd(), bytes + done, chunk);
    // Only a hint to the kernel: a failure costs speed, never data, as Commit still flushes.
    if (written > 0) Env::Default()->StartWriteBack(file_.fd(), appended_, static_cast<off_t>(written));
    appended_ += static_cast<int64_t>(written);
    done += written;
    if (written != chunk) break;
  }
  return done;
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
