/*
 * Implements the owning descriptor and the retrying helpers over Env::Default(). ReadUpTo and
 * ReadUpToAt share one loop that keeps calling until the range is full, end of file is reached or
 * a call fails. WriteUpTo stops at the first call that writes nothing. ReadWholeFileInto sizes the
 * buffer from Stat and succeeds only when the read fills it exactly.
 */
#include "patch/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/env.h"

namespace vht::patch {

FileHandle::~FileHandle() {
  if (fd_ >= 0) Env::Default()->Close(fd_);
}

// The self check keeps a self-move from closing its own descriptor; the held descriptor is closed
// before the other's is taken, so it is not leaked.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) Env::Default()->Close(fd_);
    fd_ = other.Take();
  }
  return *this;
}

FileHandle FileHandle::OpenForReading(const std::string& path) {
  return FileHandle(Env::Default()->Open(path, O_RDONLY, 0));
}

int FileHandle::Take() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// One loop for positioned and sequential reads: `offset` < 0 reads at the file position.
int64_t ReadLoop(int fd, uint8_t* data, size_t size, int64_t offset) {
  Env* env = Env::Default();
  size_t done = 0;
  while (done < size) {
    ssize_t n = offset < 0 ? env->Read(fd, data + done, size - done)
                           : env->ReadAt(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) return -1;
    // A zero return is end of file, which yields a short count rather than -1.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

int64_t ReadUpTo(int fd, void* data, size_t size) {
  return ReadLoop(fd, static_cast<uint8_t*>(data), size, -1);
}

int64_t ReadUpToAt(int fd, void* data, size_t size, int64_t offset) {
  return ReadLoop(fd, static_cast<uint8_t*>(data), size, offset);
}

size_t WriteUpTo(int fd, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = Env::Default()->Write(fd, bytes + done, size - done);
    // A write of zero bytes also ends the loop, so a descriptor that accepts nothing cannot spin
    // it; the short count tells the caller.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t OpenFileSize(int fd) {
  struct stat st {};
  if (!Env::Default()->Stat(fd, &st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ReadWholeFileInto(const FileHandle& file, ByteBuffer* out) {
  int64_t size = OpenFileSize(file.fd());
  if (size < 0 || !out->Allocate(static_cast<size_t>(size))) return false;
  // A file that shrinks after Stat reads short and fails; one that grows yields only its first
  // `size` bytes.
  return ReadUpTo(file.fd(), out->data(), out->size()) == size;
}

}  // namespace vht::patch
