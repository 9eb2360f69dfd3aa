/*
 * Wraps steady-clock milliseconds at 0x7FFFFFFF and measures spans across one wrap.
 */
#include "base/tick.h"

#include <chrono>

namespace vht {

constexpr int64_t kTickModulus = 0x7FFFFFFF;

int64_t TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return ms.count() % kTickModulus;
}

int64_t TickDelta(int64_t earlier, int64_t later) {
  // Example: earlier 0x7FFFFFF0 and later 5 give 5 + 0x7FFFFFFF - 0x7FFFFFF0 = 20.
  return later >= earlier ? later - earlier : later + kTickModulus - earlier;
}

}  // namespace vht
