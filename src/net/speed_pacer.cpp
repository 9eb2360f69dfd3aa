/*
 * Implements a token bucket shared by a job's transfers: the allowance refills at the cap per
 * elapsed second up to kBurstSeconds of it, and each delivery taken subtracts its bytes, so the
 * allowance may go negative. ReleaseHeld frees a held transfer with a grant that lets its next
 * delivery through unchecked. Deliveries taken are logged in a one-second window to record the
 * busiest second.
 */
#include "net/speed_pacer.h"

#include <algorithm>
#include <chrono>

namespace vht::net {
namespace {

// The allowance never exceeds this much of the cap: with the receive buffers of one
// release (kReleaseSeconds) it bounds how far any one second can go over the cap.
constexpr double kBurstSeconds = 0.05;
constexpr double kReleaseSeconds = 0.03;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr long kUncappedBuffer = 500000;
constexpr long kSmallestBuffer = 1024;

}  // namespace

void SpeedPacer::SetCap(int64_t bytesPerSecond, int64_t nowMicros) {
  bytesPerSecond = std::max<int64_t>(bytesPerSecond, 0);
  if (bytesPerSecond == cap_) return;
  const bool wasCapped = cap_ > 0;
  if (wasCapped) Refill(nowMicros);
  cap_ = bytesPerSecond;
  const double full = static_cast<double>(cap_) * kBurstSeconds;
  // Leaving "no cap" starts full; otherwise the earned allowance or the debt carries over, clipped
  // to the new depth (a cap of 1000000 bytes/s gives 50000 bytes).
  allowance_ = wasCapped ? std::min(allowance_, full) : full;
  lastMicros_ = nowMicros;
}

void SpeedPacer::Refill(int64_t nowMicros) {
  // A clock that steps backwards adds nothing and does not move lastMicros_ back.
  double seconds = static_cast<double>(std::max<int64_t>(nowMicros - lastMicros_, 0)) / 1e6;
  lastMicros_ = std::max(nowMicros, lastMicros_);
  double full = static_cast<double>(cap_) * kBurstSeconds;
  allowance_ = std::min(allowance_ + seconds * static_cast<double>(cap_), full);
}

bool SpeedPacer::Admit(int64_t nowMicros) {
  if (cap_ == 0) return true;
  Refill(nowMicros);
  return allowance_ > 0;
}

void SpeedPacer::Consume(int64_t bytes) {
  if (cap_ == 0) return;
  allowance_ -= static_cast<double>(bytes);
  Note(bytes);
}

bool SpeedPacer::AdmitDelivery(PaceTurn& turn, int64_t nowMicros) {
  if (turn.granted) {
    turn.granted = false;
    // A granted delivery skips the check but still refills, so Consume charges it at the current
    // time.
    if (cap_ > 0) Refill(nowMicros);
    return true;
  }
  turn.held = !Admit(nowMicros);
  return !turn.held;
}

bool SpeedPacer::ReleaseHeld(PaceTurn& turn, int64_t nowMicros) {
  if (!turn.held || !Admit(nowMicros)) return false;
  turn.held = false;
  turn.granted = true;
  return true;
}

// Keeps the deliveries of the last second, to know the busiest one.
void SpeedPacer::Note(int64_t bytes) {
  const int64_t now = lastMicros_;
  if (record_.bytes == 0) record_.firstMicros = now;
  record_.bytes += bytes;
  record_.lastMicros = now;
  lastSecond_.emplace_back(now, bytes);
  lastSecondBytes_ += bytes;
  // The deque cannot empty here: the newest entry was just pushed and is never older than itself.
  while (lastSecond_.front().first <= now - kMicrosPerSecond) {
    lastSecondBytes_ -= lastSecond_.front().second;
    lastSecond_.pop_front();
  }
  record_.busiestSecondBytes = std::max(record_.busiestSecondBytes, lastSecondBytes_);
}

void SpeedPacer::ForgetRecord() {
  record_ = {};
  lastSecond_.clear();
  lastSecondBytes_ = 0;
}

int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long ReceiveBufferFor(int64_t bytesPerSecond, int transfers) {
  if (bytesPerSecond <= 0) return kUncappedBuffer;
  // For example, 1020000 bytes/s over 5 transfers gives 1020000 × 0.03 / 5 = 6120 bytes, inside
  // [1024, 500000].
  const double share = static_cast<double>(bytesPerSecond) * kReleaseSeconds / std::max(transfers, 1);
  return static_cast<long>(std::clamp<int64_t>(static_cast<int64_t>(share), kSmallestBuffer,
                                               kUncappedBuffer));
}

}  // namespace vht::net
