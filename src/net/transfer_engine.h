// TransferEngine runs the file downloads of a job: one FileDownload per file, the
// transfers of their byte ranges (RangeTransfer) on two libcurl multi handles (one for
// small ranges, one for large), the file checker (digests and flushes on helper threads),
// the speed control (the job's shared cap, pause, statistics) and the transfer trace.
// Worker thread only, except where a member says otherwise; the download manager owns it,
// calls Init() when the worker starts and Shutdown() when it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/curl_handles.h"
#include "net/file_checker.h"
#include "net/file_download.h"
#include "net/net_environment.h"
#include "net/speed_control.h"
#include "net/trace_log.h"
#include "net/transfer_errors.h"

namespace vht::net {

class TransferEngine {
 public:
  // `running` is the owner's flag: every transfer callback stops at its next check once
  // it is false.
  explicit TransferEngine(const std::atomic<bool>& running) : running_(running) {}
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  void Init(const NetEnvironment& env);
  // Cancels every file (resume records stay) and releases every handle; nothing to do
  // when it never started or already stopped.
  void Shutdown();
  // Transfers that run at once.
  int MaxTransfers() const { return env_.maxTransfers; }

  // --- Files of the job ---
  // Queues one file; its `onFinished` is called exactly once on the worker thread, at
  // once when nothing needs to be fetched.
  void DownloadFile(FileRequest request);
  // One pass of transfer work, bounded in time; the worker's tick calls it.
  void Pump();
  // Drops every file without reporting it (resume records stay) and starts a new job
  // under the speed limit of `mode`.
  void CancelAll(JobMode mode);
  // The state that queued a job tells its size: the statistics clock restarts and the
  // observer learns the total.
  void AnnounceJob(int64_t totalBytes);
  // A file joins the running job (a refetch while applying): its bytes join the total,
  // and the clock runs on.
  void ExtendJob(int64_t moreBytes);
  int64_t TotalBytes() const { return totalBytes_; }
  int64_t DoneBytes() const { return doneBytes_; }
  // Files are queued, running or being checked.
  bool HasWork() const { return !files_.empty(); }
  void Trace(const std::string& line) const { trace_.Append(line); }
  const std::string& TraceFilePath() const { return trace_.path(); }

  // --- Pause, speed cap and statistics ---
  // Holds or lets go every running transfer and tells the observer.
  void SetPaused(bool paused);
  bool IsPaused() const { return speed_.paused(); }
  // Any thread: the user's limit of `mode` in KB/s, 0 for none (the settings push it at
  // the start and on every change). The worker re-caps the running transfers at its next
  // Pump() when `mode` is the current job's mode.
  void ApplySpeedLimit(JobMode mode, int32_t kbPerSecond) { speed_.SetLimit(mode, kbPerSecond); }
  // Bytes/s the job's running transfers together are capped at; 0 means no cap.
  int64_t CurrentSpeedLimit() const { return speed_.JobCap(); }
  // What the job's pacer let through so far.
  const PaceRecord& PacedSoFar() const { return speed_.pacer().record(); }
  // The downloading states forward every speed callback of their files here.
  void AddSpeedSample(double bytesPerSecond);
  void ResetSpeedStats();
  const TransferStats& Stats() const { return speed_.stats(); }

 private:
  using FilePtr = std::unique_ptr<FileDownload>;

  // Files (file_transfers.cpp).
  bool ClaimTarget(const std::string& localPath);
  void FinishEmptyFile(const FileRequest& request);
  void OnRangeComplete(RangeTransfer& range);
  void StartCheck(FileDownload& file, const AttemptPosition& at);
  void CollectCheckResults();
  void OnChecked(FileDownload& file, const FileChecker::Result& result);
  void RestartAfterDigestMismatch(FileDownload& file, AttemptPosition at);
  void FallBackToOneRange(FileDownload& file);
  bool IsFallbackDue(const FileDownload& file) const;
  void ApplyDueFallbacks();
  void FailFile(FileDownload& file, int32_t code, const std::string& message);
  void EndFile(FileDownload& file, int32_t code, const std::string& message);
  void Unschedule(FileDownload& file, const RangeTransfer* keep = nullptr);
  void AddDoneBytes(int64_t n);
  void AddPresentBytes(int64_t n);
  void NoteProgress();

  // Transfers (transfer_pump.cpp).
  void RunTransfers();
  void CollectFinishedTransfers(CURLM* multi);
  void StartPendingTasks();
  RangeTransfer* TakeNextPending();
  std::deque<RangeTransfer*>::iterator LongestStartableRange();
  void Enqueue(RangeTransfer& range);
  bool StartTask(RangeTransfer& task, std::string* failure);
  void ReleaseTransfer(RangeTransfer& task);
  void OnTransferDone(CURL* handle, CURLcode result);
  void RetryOrFail(RangeTransfer& task, int32_t code, const std::string& message);
  CURL* TakeHandle();
  void FillHandlePool();
  CURL* NewTransferHandle();
  void CollectLargeRangeSockets(std::vector<curl_waitfd>* sockets) const;
  bool IsRunningTask(const RangeTransfer* task) const;
  void ReleaseHeldTransfers();

  // The data path (transfer_data.cpp).
  static size_t WriteToTask(char* data, size_t size, size_t count, void* userdata);
  static int TaskProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  size_t OnTaskData(RangeTransfer* task, const char* data, size_t size);
  BodyUse DecideBody(RangeTransfer& task);
  int64_t WriteRange(RangeTransfer& task, const char* data, int64_t n);
  void OnTaskProgress(RangeTransfer* task);

  // The speed cap (transfer_control.cpp).
  void ApplyPendingSpeedLimit();

  const std::atomic<bool>& running_;
  NetEnvironment env_;
  // Small ranges share this multi handle, over one HTTP/2 connection where the server
  // offers it; large ranges run on their own, each on an HTTP/1.1 connection, so that
  // their megabytes never queue ahead of the small answers in one connection.
  MultiHandle multi_;
  MultiHandle largeMulti_;
  // Files of the job by id, in the order they were queued; every target path the job has
  // had (no file's record may take one of their names); and which file writes the
  // record at a path.
  std::map<uint64_t, FilePtr> files_;
  std::set<std::string> jobTargets_;
  std::map<std::string, uint64_t> recordOwners_;
  uint64_t nextFileId_ = 1;
  // Ranges waiting for a transfer slot: large ones fill the bandwidth, small ones are
  // bound by round trips and cycle through the other slots.
  std::deque<RangeTransfer*> largeRanges_;
  std::deque<RangeTransfer*> smallRanges_;
  std::vector<RangeTransfer*> runningTasks_;
  // Files whose server was seen ignoring ranges inside a libcurl callback; the pump lets
  // them fall back to one range right after.
  std::vector<uint64_t> fallbacksDue_;
  std::vector<CURL*> handlePool_;
  std::vector<CURL*> allHandles_;
  int64_t totalBytes_ = 0;
  int64_t doneBytes_ = 0;
  int64_t pumpTick_ = 0;
  int64_t lastProgressTick_ = 0;
  TraceLog trace_;

  SpeedControl speed_;
  // After multi_: its helper threads wake the multi handle, so they end first.
  FileChecker checker_;
};

}  // namespace vht::net
