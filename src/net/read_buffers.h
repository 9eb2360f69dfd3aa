// A bounded set of equal read buffers that helper threads borrow to hash a file, so that
// the memory spent on reading is set by how many digests may run at once, not by how many
// threads there are or which malloc arena each thread uses. Owned by the file checker;
// any thread borrows, a borrow waits while every buffer is out, and a lease gives its
// buffer back when it ends. Buffers are made on first need and kept until destruction.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vht::net {

class ReadBuffers {
 public:
  class Lease {
   public:
    ~Lease() {
      if (buffer_) owner_->GiveBack(std::move(buffer_));
    }
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;

    std::span<char> piece() const { return {buffer_.get(), owner_->bytes_}; }

   private:
    friend class ReadBuffers;
    Lease(ReadBuffers* owner, std::unique_ptr<char[]> buffer)
        : owner_(owner), buffer_(std::move(buffer)) {}

    ReadBuffers* owner_;
    std::unique_ptr<char[]> buffer_;  // null once moved from
  };

  ReadBuffers(size_t count, size_t bytes) : count_(count), bytes_(bytes) {}
  ReadBuffers(const ReadBuffers&) = delete;
  ReadBuffers& operator=(const ReadBuffers&) = delete;

  Lease Borrow();
  size_t bytes() const { return bytes_; }
  // How many buffers exist so far; never more than the count.
  size_t made() const;

 private:
  void GiveBack(std::unique_ptr<char[]> buffer);

  const size_t count_;
  const size_t bytes_;
  mutable std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<char[]>> spare_;  // guarded by mutex_
  size_t made_ = 0;                             // guarded by mutex_
};

}  // namespace vht::net
