// The system tick counter: monotonic milliseconds since an arbitrary start, taken
// modulo 0x7FFFFFFF as the transfer statistics and timers expect.
#pragma once

#include <cstdint>

namespace vht {

int64_t TickCount();
// Milliseconds from `earlier` to `later` on the wrapping counter.
int64_t TickDelta(int64_t earlier, int64_t later);

}  // namespace vht
