// DownloadManager, the launcher's one transfer object: base-URL lists, blocking one-shot
// requests and the report queue, queued file downloads on a libcurl multi handle with
// their resume records and trace, speed statistics, speed cap and pause. It runs on the
// worker thread (the members other threads may call say so); the app owns the instance,
// calls Init() when the worker starts and Shutdown() when it ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/curl_handles.h"
#include "net/digest_follower.h"
#include "net/download_task.h"
#include "net/event_reporter.h"
#include "net/net_environment.h"
#include "net/resume_record.h"
#include "net/trace_log.h"
#include "net/transfer_stats.h"

namespace vht::net {

// Answer of DownloadMemory: code 0 success, -1 no base URL (or a refused path), -2 every
// attempt failed. `url` names the request (the remote path joined with the body), not
// the address fetched; `data` is only valid during the call.
using MemoryLoadedCallback =
    std::function<void(int32_t requestId, int32_t code, const std::string& url,
                       std::string_view data, const std::string& message)>;
// Answer of ProbeFile: code 0 answered (found or not), -2 every attempt failed.
using ProbeCallback = std::function<void(int32_t requestId, int32_t code, const std::string& url,
                                         bool found, const std::string& message)>;

class DownloadManager {
 public:
  static constexpr int kMaxTransfers = 5;

  // The launcher's instance, made on first use (thread-safe).
  static DownloadManager& Instance();

  DownloadManager();
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // --- Life ---
  void Init(NetEnvironment env);
  // Stops every loop, cancels every file task (resume records stay), drops unsent
  // reports and releases every handle.
  void Shutdown();
  // Any thread: every request loop and transfer callback stops at its next check. The
  // UI thread calls it in its clean-up at exit.
  void StopRunning() { running_ = false; }
  bool IsRunning() const { return running_; }
  const NetEnvironment& Environment() const { return env_; }

  // --- Base URLs ---
  const std::vector<std::string>& GateBaseUrls() const { return gateBaseUrls_; }
  const std::vector<std::string>& ContentBaseUrls() const { return contentBaseUrls_; }
  // The content list becomes the configured "DlcURLs" when there are any, else `fallback`.
  void SetContentUrls(const std::vector<std::string>& fallback);
  // The list every request walks; the update states copy the gate or content list in.
  void SetActiveBaseUrls(std::vector<std::string> urls) { activeBaseUrls_ = std::move(urls); }
  const std::vector<std::string>& ActiveBaseUrls() const { return activeBaseUrls_; }
  int32_t RetriesPerUrl() const { return retriesPerUrl_; }

  // --- One-shot requests; each blocks until answered and calls back inside the call ---
  // Fetches a JSON document; a non-empty `postBody` makes it a POST. Returns false when
  // nothing was attempted.
  bool DownloadMemory(const std::string& remotePath, const std::string& postBody,
                      const MemoryLoadedCallback& onLoaded, int32_t requestId);
  // Asks for the first byte of a file; stops at the first "not found".
  bool ProbeFile(const std::string& remotePath, const std::string& postBody,
                 const ProbeCallback& onProbed, int32_t requestId);
  // One attempt, answer ignored: a JSON POST, or a GET with `body` as query for the
  // attribution relay.
  void SendReport(const std::string& body, const std::string& url);
  void PostReport(const std::string& body, const std::string& url, bool immediate);
  // Sends the oldest queued report of the first URL (byte order) that has one.
  void SendNextQueuedReport();
  bool HasQueuedReports() const;
  // Called on the worker whenever a report joins the queue (the pipeline sends queued
  // reports while it rests, so it wakes up for them).
  void SetReportQueuedHook(std::function<void()> hook) { reportQueuedHook_ = std::move(hook); }
  const std::string& TrackUrl() const { return trackUrl_; }
  const std::string& AttributionUrl() const { return attributionUrl_; }
  // The body of the last report answer.
  const std::string& LastReportAnswer() const { return responseBuffer_; }

  // --- File downloads ---
  // Queues one file of `size` bytes; `onFinished` is called exactly once on the worker
  // thread. `retry` and `urlIndex` are the first attempt's position (callers pass 0, 0).
  void DownloadFile(const std::string& remotePath, const std::string& localPath,
                    const std::string& md5, int64_t size, FileFinishedCallback onFinished,
                    SpeedCallback onSpeed, int32_t taskId, int32_t retry = 0,
                    int32_t urlIndex = 0);
  // One pass of transfer work; the worker's 2 ms tick calls it.
  void Pump();
  // Drops every task without reporting it (resume records stay) and starts a new job in
  // `mode`: 0 normal downloads, 1 pre-download (which speed setting applies).
  void CancelAll(int32_t mode);
  // The state that queued a job tells its size: the statistics clock restarts and the
  // main window learns the total.
  void AnnounceJob(int64_t totalBytes);
  int64_t TotalBytes() const { return totalBytes_; }
  int64_t DoneBytes() const { return doneBytes_; }
  bool HasWork() const { return !pendingTasks_.empty() || !runningTasks_.empty(); }
  void Trace(const std::string& line) const { trace_.Append(line); }
  const std::string& TraceFilePath() const { return trace_.path(); }

  // --- Statistics, speed cap and pause ---
  void TogglePause();
  void Resume();
  bool IsPaused() const { return paused_; }
  // Any thread; the settings window calls it after the user changed a limit (0 normal,
  // 1 pre-download). The worker re-caps the running transfers at its next Pump() when
  // `mode` is the current job's mode.
  void ApplySpeedLimit(int32_t mode);
  // Bytes/s each new transfer is capped at; 0 means no cap.
  int64_t CurrentSpeedLimit() const;
  // The downloading states forward every speed callback of their tasks here.
  void AddSpeedSample(double bytesPerSecond);
  void ResetSpeedStats();
  const TransferStats& Stats() const { return stats_; }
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
  using TaskPtr = std::unique_ptr<DownloadTask>;

  // One-shot requests.
  template <typename Attempt>
  void WalkBaseUrls(Attempt attempt);
  EasyHandle NewRequestHandle(const std::string& url, const std::string& postBody);

  // File transfers.
  void QueueChunks(const DownloadTask& prototype, const std::vector<ChunkRecord>& ranges);
  void QueueTask(const DownloadTask& prototype, const ChunkRecord& range);
  bool PerformTransfers();
  void CollectFinishedTransfers();
  void StartPendingTasks();
  bool StartTask(DownloadTask& task, std::string* failure);
  void FinishTask(DownloadTask& task, int32_t code, const std::string& message, bool notify);
  void OnTransferDone(CURL* handle, CURLcode result);
  int CheckChunk(DownloadTask& task);
  void RetryOrFail(TaskPtr task, int32_t code, const std::string& message);
  void FailFile(DownloadTask& task, int32_t code, const std::string& message);
  bool AdvanceAttempt(DownloadTask& task) const;
  void RestartAfterDigestMismatch(TaskPtr task);
  CURL* TakeHandle();
  void FillHandlePool();
  bool IsRunningTask(const DownloadTask* task) const;
  void AdvanceDigest(const DownloadTask& task);
  std::string DigestOf(const DownloadTask& task);
  void ReleaseHeldTransfers();
  void PersistChunk(const DownloadTask& task);
  bool IsLastChunk(const DownloadTask& task) const;
  void AddDoneBytes(int64_t n);
  void AddPresentBytes(int64_t n);
  void NoteProgress();
  void Post(uint32_t msg, uint64_t wParam, int64_t lParam) const;
  void ApplyPendingSpeedLimit();
  TransferLog LoadTransferLog() const;
  void StoreTransferLog(const TransferLog& log) const;

  static size_t WriteToTask(char* data, size_t size, size_t count, void* userdata);
  static int TaskProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  size_t OnTaskData(DownloadTask* task, const char* data, size_t size);
  void OnTaskProgress(DownloadTask* task);

  NetEnvironment env_;
  std::vector<std::string> gateBaseUrls_;
  std::vector<std::string> contentBaseUrls_;
  std::vector<std::string> activeBaseUrls_;
  std::atomic<bool> running_{false};
  int32_t retriesPerUrl_ = 3;
  std::string trackUrl_;
  std::string attributionUrl_;
  std::string responseBuffer_;
  std::map<std::string, std::deque<std::string>> reportQueue_;
  std::function<void()> reportQueuedHook_;

  MultiHandle multi_;
  std::deque<TaskPtr> pendingTasks_;
  std::vector<TaskPtr> runningTasks_;
  std::vector<CURL*> handlePool_;
  std::vector<CURL*> allHandles_;
  std::map<std::string, std::vector<ChunkRecord>> chunkTable_;
  bool paused_ = false;
  int32_t limitMode_ = 0;
  std::atomic<uint32_t> pendingLimitModes_{0};  // bit per mode, set by ApplySpeedLimit
  int64_t totalBytes_ = 0;
  int64_t doneBytes_ = 0;
  int64_t pumpTick_ = 0;
  int64_t lastProgressTick_ = 0;
  TraceLog trace_;

  TransferStats stats_;
  std::string currentFile_;
  DigestFollower digests_;

  EventReporter reporter_;
};

}  // namespace vht::net
