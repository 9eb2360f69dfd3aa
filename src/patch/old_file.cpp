/*
 * Loads the old file whole on a helper thread when its size is positive and within the limit,
 * loading inline if no thread can start. Reads join that thread first; a file never loaded is read
 * from the descriptor.
 */
#include "patch/old_file.h"

#include <cstring>
#include <system_error>

#include "patch/file_io.h"

namespace vht::patch {

OldFile::OldFile(int fd, int64_t size, int64_t wholeLimit) : fd_(fd), size_(size) {
  if (size <= 0 || size > wholeLimit) return;
  loading_ = true;
  try {
    loader_ = std::thread([this] { Load(); });
  } catch (const std::system_error&) {
    Load();  // no thread to spare: load it here
  }
}

OldFile::~OldFile() { Wait(); }

void OldFile::Load() {
  loaded_ = bytes_.Allocate(static_cast<size_t>(size_)) &&
            ReadUpToAt(fd_, bytes_.data(), bytes_.size(), 0) == size_;
  if (!loaded_) bytes_.Release();
}

bool OldFile::Wait() {
  if (loader_.joinable()) loader_.join();
  // True when no load was tried, so an unloaded file still counts as usable.
  return !loading_ || loaded_;
}

std::span<const uint8_t> OldFile::LoadedBytes() {
  Wait();
  return bytes_.bytes();
}

bool OldFile::Read(uint8_t* out, size_t count, int64_t offset) {
  Wait();
  if (!loaded_) return ReadUpToAt(fd_, out, count, offset) == static_cast<int64_t>(count);
  std::memcpy(out, bytes_.data() + offset, count);
  return true;
}

}  // namespace vht::patch
