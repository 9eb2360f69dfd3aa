// The speed side of a download job: the user's two limits, pushed in by the settings
// (atomics, any thread), which of them applies (the job's mode), the pacer its running
// transfers share under that limit, the pause switch, and the speed statistics with
// their once-a-second figure. Owned by the download manager and used on the worker
// thread, except SetLimit (any thread).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "net/speed_pacer.h"
#include "net/transfer_stats.h"

namespace vht::net {

// Which of the user's speed limits a job runs under.
enum class JobMode {
  kNormal,       // game and launcher updates: "downloadLimit"/"downloadSpeed"
  kPreDownload,  // the next release ahead of time: "predlcLimit"/"predlcSpeed"
};

class SpeedControl {
 public:
  void Configure(int maxTransfers);
  // A new job in `mode`: not paused, statistics and the pacer's record from zero at
  // `nowTick`.
  void StartJob(JobMode mode, int64_t nowTick);
  JobMode mode() const { return mode_; }

  // Bytes/s all running transfers of the job together are capped at; 0 means no cap. It
  // stays just under the limit, however many transfers run.
  int64_t JobCap() const;
  // The pacer of the job's transfers, at JobCap() from the last SyncPacer() on.
  SpeedPacer& pacer() { return pacer_; }
  const SpeedPacer& pacer() const { return pacer_; }
  void SyncPacer(int64_t nowMicros) { pacer_.SetCap(JobCap(), nowMicros); }
  // libcurl's receive buffer for a transfer started now.
  long ReceiveBuffer() const { return ReceiveBufferFor(JobCap(), maxTransfers_); }
  // Any thread: the limit of `mode` in KB/s, 0 for none. A job of that mode re-caps its
  // running transfers at the worker's next pass.
  void SetLimit(JobMode mode, int32_t kbPerSecond);
  // True once after the limit of the current job's mode changed.
  bool TakeRecap();

  bool paused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }

  // The transfer that reported a speed last, for the slowest-file report.
  void NoteCurrentFile(const std::string& localPath) { currentFile_ = localPath; }
  // Keeps the sample; the job's speed when a second of `tick` has passed since the last
  // one, unless paused.
  std::optional<SpeedUpdate> AddSample(double bytesPerSecond, int64_t tick,
                                       const JobProgress& job);
  // Forgets the samples taken under the old cap.
  void ClearSamples() { stats_.ClearSamples(); }
  void ResetStats(int64_t nowTick) { stats_.Reset(nowTick); }
  void RestartClock(int64_t nowTick) { stats_.RestartClock(nowTick); }
  const TransferStats& stats() const { return stats_; }

 private:
  int maxTransfers_ = 5;
  SpeedPacer pacer_;
  std::array<std::atomic<int32_t>, 2> limitsKbps_{};  // by mode
  JobMode mode_ = JobMode::kNormal;
  std::atomic<uint32_t> recapModes_{0};  // a bit per mode
  bool paused_ = false;
  TransferStats stats_;
  std::string currentFile_;
};

}  // namespace vht::net
