/*
 * Lends at most count_ buffers: a borrow reuses a returned one, makes a new one while fewer than
 * count_ exist, and otherwise waits until a lease's destructor gives one back.
 */
#include "net/read_buffers.h"

#include <utility>

namespace vht::net {

ReadBuffers::Lease ReadBuffers::Borrow() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !spare_.empty() || made_ < count_; });
  if (spare_.empty()) {
    ++made_;
    // Not zero-filled: a buffer is only ever read into.
    return Lease(this, std::make_unique_for_overwrite<char[]>(bytes_));
  }
  std::unique_ptr<char[]> buffer = std::move(spare_.back());
  spare_.pop_back();
  return Lease(this, std::move(buffer));
}

size_t ReadBuffers::made() const {
  std::lock_guard lock(mutex_);
  return made_;
}

void ReadBuffers::GiveBack(std::unique_ptr<char[]> buffer) {
  {
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(buffer));
  }
  // One returned buffer serves one waiter, so waking a single thread is enough.
  returned_.notify_one();
}

}  // namespace vht::net
