// The old file as an applier reads it. When it fits the applier's memory it is loaded
// whole on a thread of its own, started before the patch is inflated, so that reading it
// costs the caller no time of its own on a machine with a second core; otherwise each
// control entry reads the old bytes it adds to. Owned by one applier run: the loading
// thread fills the buffer alone until Wait returns; every other call is the run's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>

#include "patch/byte_buffer.h"

namespace vht::patch {

class OldFile {
 public:
  // Starts loading the open file `fd` of `size` bytes when size <= `wholeLimit`. The
  // descriptor stays the caller's and must stay open while this lives.
  OldFile(int fd, int64_t size, int64_t wholeLimit);
  ~OldFile();
  OldFile(const OldFile&) = delete;
  OldFile& operator=(const OldFile&) = delete;

  // Waits for the load. False when it failed; reads then go to the file one by one.
  bool Wait();

  // Copies `count` bytes from `offset` (inside the file) into `out`; false when the file
  // cannot be read there. Calls Wait first.
  bool Read(uint8_t* out, size_t count, int64_t offset);

  // The whole file after a successful load, else empty. Calls Wait first.
  std::span<const uint8_t> LoadedBytes();

  int64_t size() const { return size_; }

 private:
  void Load();

  int fd_;
  int64_t size_;
  std::thread loader_;
  bool loading_ = false;
  bool loaded_ = false;
  ByteBuffer bytes_;
};

}  // namespace vht::patch
