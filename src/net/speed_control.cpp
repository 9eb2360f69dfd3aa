/*
 * Turns the per-mode KB/s limits into the job's byte cap and keeps, as one bit per mode, which
 * limits changed since the worker last looked. StartJob zeroes the pause, the statistics and the
 * pacer's record, and AddSample keeps every sample but yields a figure only while not paused.
 */
#include "net/speed_control.h"

#include <algorithm>

namespace vht::net {
namespace {

// The settings are in KB/s. All transfers together get 1020 bytes per KB, just under
// the setting.
constexpr int64_t kCapBytesPerKb = 1020;

uint32_t BitOf(JobMode mode) { return 1u << static_cast<uint32_t>(mode); }

}  // namespace

void SpeedControl::Configure(int maxTransfers) {
  maxTransfers_ = std::max(maxTransfers, 1);
}

void SpeedControl::StartJob(JobMode mode, int64_t nowTick) {
  mode_ = mode;
  paused_ = false;
  stats_.ClearSamples();
  stats_.ForgetLastUpdate();
  stats_.Reset(nowTick);
  pacer_.ForgetRecord();
}

int64_t SpeedControl::JobCap() const {
  const int64_t limit = limitsKbps_[static_cast<size_t>(mode_)];
  // A negative limit counts as no cap; 100 KB/s gives 100 × 1020 = 102000 bytes/s.
  return std::max<int64_t>(limit, 0) * kCapBytesPerKb;
}

void SpeedControl::SetLimit(JobMode mode, int32_t kbPerSecond) {
  limitsKbps_[static_cast<size_t>(mode)] = kbPerSecond;
  recapModes_ |= BitOf(mode);
}

bool SpeedControl::TakeRecap() { return (recapModes_.exchange(0) & BitOf(mode_)) != 0; }

std::optional<SpeedUpdate> SpeedControl::AddSample(double bytesPerSecond, int64_t tick,
                                                   const JobProgress& job) {
  stats_.AddSample(bytesPerSecond);
  if (paused_) return std::nullopt;
  return stats_.Update(tick, job, currentFile_);
}

}  // namespace vht::net
