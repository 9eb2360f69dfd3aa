// One direction of a relayed connection: the bytes read from one side wait here, each
// read stamped with the time it may leave, until they are written to the other side.
// Bounded: the relay stops reading while Room() is 0. Used on the relay's one thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "token_bucket.h"

namespace vht::linksim {

class DelayLine {
 public:
  explicit DelayLine(size_t capacity) : capacity_(capacity) {}

  size_t Room() const { return capacity_ - queued_; }
  bool IsEmpty() const { return chunks_.empty(); }
  // The time the oldest bytes may leave; empty when nothing is queued.
  std::optional<Clock::time_point> NextDue() const;

  // Reads at most `limit` bytes from `fd` into the line, due at `due`. Returns what
  // read(2) returned: the count, 0 at the end of the stream, -1 with errno set.
  ssize_t ReadFrom(int fd, size_t limit, Clock::time_point due);

  enum class WriteResult { kDrained, kBlocked, kFailed };
  // Writes every chunk that is due by `now` to `fd`: kDrained when none due is left,
  // kBlocked when `fd` would block, kFailed on any other error.
  WriteResult WriteDue(int fd, Clock::time_point now);

 private:
  struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
    size_t sent = 0;
  };
  size_t capacity_;
  size_t queued_ = 0;
  std::deque<Chunk> chunks_;
};

}  // namespace vht::linksim
