// Whole-range reads and writes on file descriptors that retry partial calls, and an
// owning descriptor that closes itself; every call goes through Env::Default(). Used by
// the appliers, the envelope reader and the generator on whatever thread runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "patch/byte_buffer.h"

namespace vht::patch {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.Take()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;

  static FileHandle OpenForReading(const std::string& path);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int Take();

 private:
  int fd_ = -1;
};

// Reads up to `size` bytes, stopping early only at end of file. Returns the count read,
// or -1 on a read error (errno tells which).
int64_t ReadUpTo(int fd, void* data, size_t size);
// The same at an absolute offset, leaving the file position alone.
int64_t ReadUpToAt(int fd, void* data, size_t size, int64_t offset);
// Writes until done or an error; returns the count written (errno tells why it is short).
size_t WriteUpTo(int fd, const void* data, size_t size);
inline bool WriteAll(int fd, const void* data, size_t size) { return WriteUpTo(fd, data, size) == size; }

// Size of the open regular file, or -1.
int64_t OpenFileSize(int fd);
// Reads the whole of an open regular file into `out`. False when it cannot be read or
// memory is short.
bool ReadWholeFileInto(const FileHandle& file, ByteBuffer* out);

}  // namespace vht::patch
