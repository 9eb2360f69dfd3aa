/*
 * Turns per-transfer speed samples into a job speed and time left, at most once per 1000 ticks. It
 * also keeps the current, lowest and highest speeds and the done bytes of the last computation.
 * Texts then reports the average over the time since Reset or RestartClock. Reset leaves the
 * samples and the update timer as they are.
 */
#include "base/human_format.h"
#include "net/transfer_stats.h"

#include <algorithm>
#include <cstdio>

#include "base/tick.h"

namespace vht::net {
namespace {

constexpr size_t kMaxSamples = 60;
constexpr size_t kSamplesBeforeLowest = 30;


}  // namespace

void TransferStats::AddSample(double bytesPerSecond) {
  samples_.push_back(bytesPerSecond);
  while (samples_.size() > kMaxSamples) samples_.pop_front();
}

std::optional<SpeedUpdate> TransferStats::Update(int64_t tick, const JobProgress& job,
                                                 const std::string& currentFile) {
  // Samples are averaged per transfer and scaled by the running count: samples of 100 and 200 with
  // 4 transfers give 600 B/s, and 6000 bytes left give 10 seconds.
  if (samples_.empty() || TickDelta(lastSpeedTick_, tick) < 1000) return std::nullopt;
  lastSpeedTick_ = tick;
  int64_t sum = 0;
  for (double sample : samples_) sum += static_cast<int64_t>(sample);
  int64_t average = sum / static_cast<int64_t>(samples_.size());
  int64_t speed = average * std::max(job.runningTransfers, 1);
  SpeedUpdate update;
  update.bytesPerSecond = speed;
  if (job.totalBytes >= job.doneBytes && speed > 0) {
    update.secondsLeft = (job.totalBytes - job.doneBytes) / speed;
  }
  currentSpeed_ = speed;
  // The lowest speed is recorded only once more than 30 samples are held.
  if (speed < lowestSpeed_ && samples_.size() > kSamplesBeforeLowest) {
    lowestSpeed_ = speed;
    lowestSpeedFile_ = currentFile;
  }
  highestSpeed_ = std::max(highestSpeed_, speed);
  lastCalcDoneBytes_ = job.doneBytes;
  return update;
}

void TransferStats::Reset(int64_t nowTick) {
  currentSpeed_ = 0;
  lowestSpeed_ = kNoLowestSpeed;
  highestSpeed_ = 0;
  lowestSpeedFile_.clear();
  lastCalcDoneBytes_ = 0;
  startTick_ = nowTick;
}

ReportTexts TransferStats::Texts(int64_t nowTick, int64_t baseline) const {
  ReportTexts texts;
  texts.elapsedSeconds = TickDelta(startTick_, nowTick) / 1000;
  int64_t received = lastCalcDoneBytes_ - baseline;
  // Under one elapsed second, the current speed stands in for the average.
  texts.averageSpeed =
      texts.elapsedSeconds > 0 ? received / texts.elapsedSeconds : currentSpeed_;
  texts.speed = FormatThreeDecimals(static_cast<double>(texts.averageSpeed) / 1048576.0);
  texts.size = FormatThreeDecimals(static_cast<double>(received) / 1073741824.0);
  texts.time = std::to_string(texts.elapsedSeconds);
  return texts;
}

}  // namespace vht::net
