// The speed statistics of one download job: the recent per-transfer speed samples, the
// current, lowest and highest total speed, and the speed, size and time texts that usage
// reports carry. Owned by the download manager and used on the worker thread.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace vht::net {

inline constexpr int64_t kNoLowestSpeed = 100000000000;

// Where the job stands when a speed is computed.
struct JobProgress {
  int64_t totalBytes = 0;
  int64_t doneBytes = 0;
  int runningTransfers = 0;
};

struct SpeedUpdate {
  int64_t secondsLeft = 0;
  int64_t bytesPerSecond = 0;
};

struct ReportTexts {
  int64_t averageSpeed = 0;  // bytes/s over the job so far
  int64_t elapsedSeconds = 0;
  std::string speed;         // MiB/s, "%.3f"
  std::string size;          // GiB, "%.3f"
  std::string time;          // whole seconds
};

class TransferStats {
 public:
  // Keeps the last 60 samples.
  void AddSample(double bytesPerSecond);
  void ClearSamples() { samples_.clear(); }
  // Computes the total speed from the samples at most once per second of `tick`.
  std::optional<SpeedUpdate> Update(int64_t tick, const JobProgress& job,
                                    const std::string& currentFile);
  // Starts the statistics of a new job (or of the part after a pause) at `nowTick`.
  void Reset(int64_t nowTick);
  // Lets the next Update compute at once.
  void ForgetLastUpdate() { lastSpeedTick_ = 0; }
  void RestartClock(int64_t nowTick) { startTick_ = nowTick; }

  // `baseline` is the byte count already present when the job began.
  ReportTexts Texts(int64_t nowTick, int64_t baseline) const;

  int64_t currentSpeed() const { return currentSpeed_; }
  int64_t lowestSpeed() const { return lowestSpeed_; }
  int64_t highestSpeed() const { return highestSpeed_; }
  const std::string& lowestSpeedFile() const { return lowestSpeedFile_; }
  int64_t lastCalcDoneBytes() const { return lastCalcDoneBytes_; }
  size_t sampleCount() const { return samples_.size(); }

 private:
  std::deque<double> samples_;
  int64_t lastSpeedTick_ = 0;
  int64_t currentSpeed_ = 0;
  int64_t lowestSpeed_ = kNoLowestSpeed;
  int64_t highestSpeed_ = 0;
  std::string lowestSpeedFile_;
  int64_t startTick_ = 0;
  int64_t lastCalcDoneBytes_ = 0;
};

}  // namespace vht::net
