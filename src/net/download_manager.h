// DownloadManager, the launcher's one transfer object. It runs on the worker thread (the
// members other threads may call say so); the app owns the instance, calls Init() when
// the worker starts and Shutdown() when it ends.
//
// Behind it: the one-shot request client (requests, probes), the reports' outbox, one
// FileDownload per file being downloaded, the transfers of their ranges (RangeTransfer)
// on a libcurl multi handle with the trace, the file checker (digests and flushes on
// helper threads) and the speed control (the job's shared cap, pause, statistics).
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
#include "net/event_reporter.h"
#include "net/file_checker.h"
#include "net/file_download.h"
#include "net/net_environment.h"
#include "net/report_outbox.h"
#include "net/request_client.h"
#include "net/speed_control.h"
#include "net/trace_log.h"
#include "net/transfer_errors.h"

namespace vht::net {

class DownloadManager {
 public:
  DownloadManager();
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // --- Life ---
  void Init(NetEnvironment env);
  // Stops every loop, cancels every file (resume records stay), drops unsent reports and
  // releases every handle.
  void Shutdown();
  // Any thread: every request loop and transfer callback stops at its next check. The
  // UI thread calls it in its clean-up at exit.
  void StopRunning() { running_ = false; }
  bool IsRunning() const { return running_; }
  const NetEnvironment& Environment() const { return env_; }
  // Transfers that run at once.
  int MaxTransfers() const { return env_.maxTransfers; }

  // --- Base URLs; every request carries the list it walks ---
  // The gate's addresses: the configured "GateURLs", else the built-in ones.
  const std::vector<std::string>& GateBaseUrls() const { return gateBaseUrls_; }
  // The content addresses of a release: the configured "DlcURLs" when there are any,
  // else `fromGate` (what the gate or a pre-download answer named).
  std::vector<std::string> ContentUrlsFor(const std::vector<std::string>& fromGate) const;
  int32_t RetriesPerUrl() const { return retriesPerUrl_; }

  // --- One-shot requests; each blocks until answered and calls back inside the call ---
  // Fetches a JSON document from the first of `baseUrls` that answers; a non-empty
  // `postBody` makes it a POST. Returns false when `baseUrls` is empty.
  bool DownloadMemory(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                      const std::string& postBody, const MemoryLoadedCallback& onLoaded,
                      int32_t requestId);
  // Asks for the first byte of a file; stops at the first "not found". Returns false when
  // `baseUrls` is empty.
  bool ProbeFile(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                 const std::string& postBody, const ProbeCallback& onProbed, int32_t requestId);
  // The usage reports' transport and queue.
  ReportOutbox& Outbox() { return outbox_; }

  // --- File downloads ---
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

  // --- Statistics, speed cap and pause ---
  void TogglePause();
  void Resume();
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
  // Sends the launcher event `action` with the job's speed and size when a speed was
  // measured.
  void ReportSpeed(const std::string& action);
  // Stores the job's figures in the transfer log and sends the detail and attribution
  // events; skipped without a measured speed when `onlyIfMeasured`.
  void ReportTransferSummary(const std::string& actionId, const std::string& eventName,
                             bool onlyIfMeasured);

  // --- Usage reports; ApplySettings calls Reports().ReportSettings(...) ---
  EventReporter& Reports() { return reporter_; }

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
  void CollectFinishedTransfers();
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
  bool IsRunningTask(const RangeTransfer* task) const;
  void ReleaseHeldTransfers();

  // The data path (transfer_data.cpp).
  static size_t WriteToTask(char* data, size_t size, size_t count, void* userdata);
  static int TaskProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  size_t OnTaskData(RangeTransfer* task, const char* data, size_t size);
  BodyUse DecideBody(RangeTransfer& task);
  int64_t WriteRange(RangeTransfer& task, const char* data, int64_t n);
  void OnTaskProgress(RangeTransfer* task);

  // Speed and pause (transfer_control.cpp).
  void ApplyPendingSpeedLimit();
  TransferLog LoadTransferLog() const;
  void StoreTransferLog(const TransferLog& log) const;

  NetEnvironment env_;
  std::vector<std::string> gateBaseUrls_;
  std::atomic<bool> running_{false};
  int32_t retriesPerUrl_ = 3;
  RequestClient requests_{running_};
  ReportOutbox outbox_{requests_};

  MultiHandle multi_;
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
  EventReporter reporter_;
};

}  // namespace vht::net
