// A token bucket that meters bytes at a fixed rate, with a small burst so a late wake-up
// of the relay loop does not lose link time. Owned by the relay; used on its one thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

namespace vht::linksim {

using Clock = std::chrono::steady_clock;

class TokenBucket {
 public:
  // A rate of 0 meters nothing: Available() is always unlimited.
  TokenBucket(int64_t bytesPerSecond, int64_t burstBytes, Clock::time_point now)
      : rate_(bytesPerSecond), burst_(burstBytes), tokens_(static_cast<double>(burstBytes)),
        refilled_(now) {}

  bool IsLimited() const { return rate_ > 0; }

  void Refill(Clock::time_point now) {
    if (!IsLimited() || now <= refilled_) return;
    double seconds = std::chrono::duration<double>(now - refilled_).count();
    tokens_ = std::min(static_cast<double>(burst_), tokens_ + seconds * static_cast<double>(rate_));
    refilled_ = now;
  }

  int64_t Available() const {
    return IsLimited() ? static_cast<int64_t>(tokens_) : std::numeric_limits<int64_t>::max();
  }

  void Take(int64_t bytes) {
    if (IsLimited()) tokens_ -= static_cast<double>(bytes);
  }

  // When `bytes` tokens (at most the burst) will be there, as of the last refill.
  Clock::time_point ReadyAt(int64_t bytes) const {
    if (!IsLimited()) return refilled_;
    double missing = static_cast<double>(std::min(bytes, burst_)) - tokens_;
    if (missing <= 0) return refilled_;
    auto wait = std::chrono::duration<double>(missing / static_cast<double>(rate_));
    return refilled_ + std::chrono::ceil<Clock::duration>(wait);
  }

 private:
  int64_t rate_;
  int64_t burst_;
  double tokens_;
  Clock::time_point refilled_;
};

}  // namespace vht::linksim
