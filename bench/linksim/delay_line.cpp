/*
 * Bytes read by ReadFrom are appended as one chunk per read, stamped with the time they may leave,
 * and counted in queued_. WriteDue sends chunks from the front in order, so byte order is kept,
 * and lowers queued_ as bytes go out, so Room() grows again.
 */
#include "delay_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vht::linksim {

std::optional<Clock::time_point> DelayLine::NextDue() const {
  if (chunks_.empty()) return std::nullopt;
  return chunks_.front().due;
}

ssize_t DelayLine::ReadFrom(int fd, size_t limit, Clock::time_point due) {
  // The buffer never exceeds the free capacity, so queued_ can never pass capacity_.
  std::vector<char> bytes(std::min(limit, Room()));
  ssize_t n = ::read(fd, bytes.data(), bytes.size());
  if (n <= 0) return n;
  bytes.resize(static_cast<size_t>(n));
  queued_ += bytes.size();
  chunks_.push_back({due, std::move(bytes), 0});
  return n;
}

DelayLine::WriteResult DelayLine::WriteDue(int fd, Clock::time_point now) {
  while (!chunks_.empty() && chunks_.front().due <= now) {
    Chunk& chunk = chunks_.front();
    ssize_t n = ::send(fd, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent,
                       MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? WriteResult::kBlocked
                                                              : WriteResult::kFailed;
    chunk.sent += static_cast<size_t>(n);
    queued_ -= static_cast<size_t>(n);
    // A partial send leaves the chunk at the front with `sent` advanced, so the next call resumes
    // mid-chunk.
    if (chunk.sent == chunk.bytes.size()) chunks_.pop_front();
  }
  return WriteResult::kDrained;
}

}  // namespace vht::linksim
