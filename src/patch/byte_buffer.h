// A heap block of bytes whose allocation failure is a value, not an exception, for
// buffers sized by files and patch headers. Owned by whoever holds it; moves, never copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <memory>
#include <span>

namespace vht::patch {

class ByteBuffer {
 public:
  ByteBuffer() = default;

  // Replaces the contents with `size` uninitialised bytes; false when memory is short.
  // Large buffers ask for huge pages, which cuts the page faults of filling them by 512.
  bool Allocate(size_t size) {
    storage_.reset();
    size_ = 0;
    void* block = size >= kHugePage ? std::aligned_alloc(kHugePage, (size + kHugePage - 1) / kHugePage * kHugePage)
                                    : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return false;
    if (size >= kHugePage) ::madvise(block, size, MADV_HUGEPAGE);
    storage_.reset(static_cast<uint8_t*>(block));
    size_ = size;
    return true;
  }
  // Forgets the bytes past `size` without moving the others.
  void Truncate(size_t size) {
    if (size < size_) size_ = size;
  }
  void Release() {
    storage_.reset();
    size_ = 0;
  }

  uint8_t* data() { return storage_.get(); }
  const uint8_t* data() const { return storage_.get(); }
  size_t size() const { return size_; }
  std::span<const uint8_t> bytes() const { return {storage_.get(), size_}; }

 private:
  static constexpr size_t kHugePage = size_t{2} << 20;

  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> storage_;
  size_t size_ = 0;
};

}  // namespace vht::patch
