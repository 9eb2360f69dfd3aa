#include "net/speed_pacer.h"

#include <algorithm>
#include <chrono>

namespace vht::net {
namespace {

constexpr double kBurstSeconds = 0.1;  // the allowance never exceeds this much of the cap
constexpr long kUncappedBuffer = 500000;
constexpr long kSmallestBuffer = 1024;

}  // namespace

void SpeedPacer::SetCap(int64_t bytesPerSecond, int64_t nowMicros) {
  cap_ = std::max<int64_t>(bytesPerSecond, 0);
  allowance_ = static_cast<double>(cap_) * kBurstSeconds;
  lastMicros_ = nowMicros;
}

void SpeedPacer::Refill(int64_t nowMicros) {
  double seconds = static_cast<double>(std::max<int64_t>(nowMicros - lastMicros_, 0)) / 1e6;
  lastMicros_ = nowMicros;
  double full = static_cast<double>(cap_) * kBurstSeconds;
  allowance_ = std::min(allowance_ + seconds * static_cast<double>(cap_), full);
}

bool SpeedPacer::Admit(int64_t nowMicros) {
  if (cap_ == 0) return true;
  Refill(nowMicros);
  return allowance_ > 0;
}

int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long ReceiveBufferFor(int64_t bytesPerSecond) {
  if (bytesPerSecond <= 0) return kUncappedBuffer;
  return static_cast<long>(std::clamp<int64_t>(bytesPerSecond / 8, kSmallestBuffer, kUncappedBuffer));
}

}  // namespace vht::net
