// File downloads: chunked ranges on the multi handle, the handle pool, the pump pass,
// the retry and digest rules, and the data path into the target file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/file_util.h"
#include "base/md5.h"
#include "base/tick.h"
#include "net/download_manager.h"
#include "net/url_rules.h"

namespace vht::net {
namespace {

constexpr int kHandleBatch = 5;
constexpr int kIdleWaitMs = 1;
constexpr int kMaxIdlePasses = 5;
constexpr long kStallSeconds = 240;
constexpr int64_t kPersistIntervalMs = 1000;
// Files from this size on are hashed while they arrive; smaller ones when complete.
constexpr int64_t kFollowDigestFrom = 4 << 20;

// Results of CheckChunk.
constexpr int kFileComplete = 1;
constexpr int kOtherChunksOutstanding = 0;
constexpr int kChunkIncomplete = -1;
constexpr int kDigestMismatch = -2;


std::string RangeText(int64_t begin, int64_t end) {
  return std::to_string(begin) + "-" + std::to_string(end);
}

// A single id for a pointer in trace lines.
std::string IdOf(const void* pointer) {
  return std::to_string(reinterpret_cast<uintptr_t>(pointer));
}

const ChunkRecord& LowestChunk(const std::vector<ChunkRecord>& records) {
  return *std::min_element(records.begin(), records.end(),
                           [](const ChunkRecord& a, const ChunkRecord& b) { return a.index < b.index; });
}

// A download that starts from nothing must not keep the tail of a longer older file.
void CutToSize(const std::string& localPath, int64_t size) {
  if (FileSize(localPath) > size) ::truncate(localPath.c_str(), size);
}

}  // namespace

void DownloadManager::FillHandlePool() {
  EnsureCurlInitialised();
  for (int i = 0; i < kHandleBatch; ++i) {
    EasyHandle owned = NewSafeEasyHandle(env_.caFile);
    if (!owned) return;
    CURL* h = owned.release();
    allHandles_.push_back(h);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                     env_.http1Only ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2_0);
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DownloadManager::WriteToTask);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
    // A transfer fails when no byte arrived for four minutes. A limit on the whole
    // transfer would also count the time the player paused it, and a capped 32 MiB range
    // can take longer than that.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &DownloadManager::TaskProgress);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    handlePool_.push_back(h);
  }
}

CURL* DownloadManager::TakeHandle() {
  if (handlePool_.empty()) FillHandlePool();
  if (handlePool_.empty()) return nullptr;
  CURL* h = handlePool_.back();
  handlePool_.pop_back();
  return h;
}

void DownloadManager::DownloadFile(const std::string& remotePath, const std::string& localPath,
                                   const std::string& md5, int64_t size,
                                   FileFinishedCallback onFinished, SpeedCallback onSpeed,
                                   int32_t taskId, int32_t retry, int32_t urlIndex) {
  auto finish = [&](int32_t code, const std::string& message) {
    if (onFinished) onFinished(taskId, code, remotePath, message);
  };
  if (activeBaseUrls_.empty()) return finish(-1, "DownloadFile URL is empty");
  if (!IsSafeRemotePath(remotePath)) return finish(-1, "refused remote path:" + remotePath);
  if (size <= 0) {
    if (!FileExists(localPath)) {
      CreateParentFolders(localPath);
      WriteFileAtomic(localPath, "");
    }
    return finish(0, "");
  }
  chunkTable_.erase(localPath);
  digests_.Forget(localPath);
  DownloadTask prototype;
  prototype.remotePath = remotePath;
  prototype.localPath = localPath;
  prototype.md5 = md5;
  prototype.retry = retry;
  prototype.urlIndex = urlIndex;
  prototype.taskId = taskId;
  prototype.fileSize = size;
  prototype.onFinished = onFinished;
  prototype.onSpeed = onSpeed;

  if (md5.empty()) {
    CutToSize(localPath, size);
    return QueueTask(prototype, ChunkRecord{0, 0, size - 1});
  }
  prototype.followed = size >= kFollowDigestFrom;
  std::vector<ChunkRecord> ranges;
  if (LoadResume(localPath, md5, size, &ranges)) {
    QueueChunks(prototype, ranges);
    int64_t outstanding = 0;
    for (const ChunkRecord& range : ranges) outstanding += range.end - range.begin + 1;
    return AddPresentBytes(size - outstanding);
  }
  std::string present;
  int64_t presentSize = 0;
  if (FileExists(localPath) && Md5OfFile(localPath, &present, &presentSize) && present == md5) {
    AddPresentBytes(presentSize);
    return finish(0, "");
  }
  CutToSize(localPath, size);
  QueueChunks(prototype, PlanChunks(size));
  SaveResume(localPath, md5, chunkTable_[localPath]);
}

// Queues the outstanding `ranges` of one file; the part before the lowest is final.
void DownloadManager::QueueChunks(const DownloadTask& prototype,
                                  const std::vector<ChunkRecord>& ranges) {
  for (const ChunkRecord& range : ranges) QueueTask(prototype, range);
  if (!prototype.followed) return;
  digests_.Follow(prototype.localPath);
  digests_.Advance(prototype.localPath, LowestChunk(ranges).begin);
}

void DownloadManager::QueueTask(const DownloadTask& prototype, const ChunkRecord& range) {
  auto task = std::make_unique<DownloadTask>(prototype);
  task->manager = this;
  task->chunkIndex = range.index;
  task->begin = range.begin;
  task->end = range.end;
  chunkTable_[task->localPath].push_back(range);
  pendingTasks_.push_back(std::move(task));
}

void DownloadManager::Pump() {
  ApplyPendingSpeedLimit();
  if (!HasWork() || !running_) return;
  pumpTick_ = TickCount();
  ReleaseHeldTransfers();
  if (!PerformTransfers()) return;
  CollectFinishedTransfers();
  StartPendingTasks();
}

// Drives the running transfers until all have ended (true) or the pass is spent: five
// idle waits, a poll error or the manager stopping (false).
bool DownloadManager::PerformTransfers() {
  int stillRunning = 0;
  curl_multi_perform(multi_.get(), &stillRunning);
  int idlePasses = 0;
  while (stillRunning > 0 && running_) {
    int active = 0;
    if (curl_multi_poll(multi_.get(), nullptr, 0, kIdleWaitMs, &active) != CURLM_OK) return false;
    ReleaseHeldTransfers();
    if (active > 0) {
      curl_multi_perform(multi_.get(), &stillRunning);
    } else if (++idlePasses > kMaxIdlePasses) {
      return false;
    }
  }
  return running_;
}

// Finished transfers are collected only once the whole batch has ended.
void DownloadManager::CollectFinishedTransfers() {
  int left = 0;
  while (running_) {
    CURLMsg* message = curl_multi_info_read(multi_.get(), &left);
    if (message == nullptr) return;
    if (message->msg != CURLMSG_DONE) continue;
    CURL* handle = message->easy_handle;
    CURLcode result = message->data.result;
    OnTransferDone(handle, result);
  }
}

void DownloadManager::StartPendingTasks() {
  while (running_ && !paused_ && !pendingTasks_.empty() &&
         runningTasks_.size() < static_cast<size_t>(kMaxTransfers)) {
    TaskPtr task = std::move(pendingTasks_.front());
    pendingTasks_.pop_front();
    std::string failure;
    if (StartTask(*task, &failure)) {
      runningTasks_.push_back(std::move(task));
    } else if (AdvanceAttempt(*task)) {
      pendingTasks_.push_back(std::move(task));
    } else {
      FailFile(*task, -2, failure);
    }
  }
}

bool DownloadManager::AdvanceAttempt(DownloadTask& task) const {
  if (++task.retry >= retriesPerUrl_) {
    task.retry = 0;
    ++task.urlIndex;
  }
  return task.urlIndex >= 0 && static_cast<size_t>(task.urlIndex) < activeBaseUrls_.size();
}

bool DownloadManager::StartTask(DownloadTask& task, std::string* failure) {
  int64_t limit = CurrentSpeedLimit();
  CreateParentFolders(task.localPath);
  FinishTask(task, 0, "prepare", false);
  task.fd = ::open(task.localPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (task.fd < 0) {
    *failure = "open:(" + task.localPath + ") failed,errno:" + std::to_string(errno);
    return false;
  }
  auto fail = [&](const std::string& text) {
    FinishTask(task, -1, "start task failed", false);
    *failure = text;
    Trace("start task failed:" + task.remotePath + ":" + text);
    return false;
  };
  if (task.urlIndex < 0 || static_cast<size_t>(task.urlIndex) >= activeBaseUrls_.size()) {
    return fail("no base URL at index " + std::to_string(task.urlIndex));
  }
  task.handle = TakeHandle();
  if (task.handle == nullptr) return fail("no transfer handle");
  std::string url = JoinUrl(activeBaseUrls_[task.urlIndex], task.remotePath);
  if (env_.useWebExtraParam && env_.useWebExtraParam()) url += "?t=" + std::to_string(pumpTick_);
  std::string range = RangeText(task.begin, task.end);
  CURL* h = task.handle;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &task);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &task);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, ReceiveBufferFor(limit));
  task.pacer.SetCap(limit, MonotonicMicros());
  task.held = false;
  task.errorBuffer[0] = '\0';
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, task.errorBuffer);
  task.requestBegin = task.begin;
  task.bodyAccepted = -1;
  task.lastFlushTick = pumpTick_;
  CURLMcode added = curl_multi_add_handle(multi_.get(), h);
  if (added != CURLM_OK) return fail(curl_multi_strerror(added));
  return true;
}

void DownloadManager::FinishTask(DownloadTask& task, int32_t code, const std::string& message,
                                 bool notify) {
  if (task.fd >= 0) {
    ::close(task.fd);
    task.fd = -1;
  }
  if (task.handle != nullptr) {
    curl_multi_remove_handle(multi_.get(), task.handle);
    curl_easy_setopt(task.handle, CURLOPT_ERRORBUFFER, nullptr);
    handlePool_.push_back(task.handle);
    task.handle = nullptr;
  }
  if (notify && task.onFinished) task.onFinished(task.taskId, code, task.remotePath, message);
  if (code == 0 && message.empty()) DeleteResume(task.localPath);
}

void DownloadManager::OnTransferDone(CURL* handle, CURLcode result) {
  auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                         [handle](const TaskPtr& t) { return t->handle == handle; });
  if (it == runningTasks_.end()) {
    Trace("handle task but not found:" + IdOf(handle));
    return;
  }
  TaskPtr task = std::move(*it);
  runningTasks_.erase(it);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  FinishTask(*task, 0, "post", false);

  if ((result != CURLE_OK || (status != 200 && status != 206)) && !task->IsComplete()) {
    std::string text = std::to_string(result) + "," + std::to_string(status);
    if (task->errorBuffer[0] != '\0') text += std::string(",") + task->errorBuffer;
    return RetryOrFail(std::move(task), -3, text);
  }
  switch (CheckChunk(*task)) {
    case kFileComplete:
      return FinishTask(*task, 0, "", running_);
    case kOtherChunksOutstanding:
      return FinishTask(*task, 0, "waiting", false);
    case kDigestMismatch:
      return RestartAfterDigestMismatch(std::move(task));
    case kChunkIncomplete: {
      std::string text = "incomplete:" + RangeText(task->begin, task->end);
      return RetryOrFail(std::move(task), -1, text);
    }
  }
}

// Queues the task for its next attempt, or reports `code` when no base URL is left.
void DownloadManager::RetryOrFail(TaskPtr task, int32_t code, const std::string& message) {
  if (AdvanceAttempt(*task)) {
    pendingTasks_.push_back(std::move(task));
    return;
  }
  if (code == -3) Trace(task->remotePath + ":" + message);
  FailFile(*task, code, message);
}

// A file reports its result once: when one of its ranges has failed for good, its other
// ranges stop without a report of their own; their progress stays in the resume record.
void DownloadManager::FailFile(DownloadTask& task, int32_t code, const std::string& message) {
  auto sibling = [&task](const TaskPtr& t) { return t->localPath == task.localPath; };
  for (TaskPtr& t : runningTasks_) {
    if (!sibling(t)) continue;
    PersistChunk(*t);
    FinishTask(*t, 0, "stopped", false);
  }
  std::erase_if(runningTasks_, sibling);
  std::erase_if(pendingTasks_, sibling);
  FinishTask(task, code, message, running_);
}

// A range without digest counts as done once it has arrived whole; a file with one is
// checked when its last range has arrived.
int DownloadManager::CheckChunk(DownloadTask& task) {
  if (!task.IsComplete()) {
    Trace(task.remotePath + ":" + std::to_string(task.begin) + "<=" + std::to_string(task.end));
    return kChunkIncomplete;
  }
  auto entry = chunkTable_.find(task.localPath);
  if (entry != chunkTable_.end()) {
    std::erase_if(entry->second,
                  [&](const ChunkRecord& r) { return r.index == task.chunkIndex; });
    if (!entry->second.empty()) {
      AdvanceDigest(task);
      return kOtherChunksOutstanding;
    }
    chunkTable_.erase(entry);
  }
  if (task.md5.empty()) return kFileComplete;
  std::string digest = DigestOf(task);
  if (digest == task.md5) return kFileComplete;
  Trace(task.remotePath + ":" + task.md5 + "!=" + digest);
  return kDigestMismatch;
}

// Everything before the lowest outstanding chunk's next byte is final. It moves when that
// chunk receives data or when a lower chunk has been completed.
void DownloadManager::AdvanceDigest(const DownloadTask& task) {
  if (!task.followed) return;
  auto entry = chunkTable_.find(task.localPath);
  if (entry == chunkTable_.end() || entry->second.empty()) return;
  const ChunkRecord& lowest = LowestChunk(entry->second);
  if (lowest.index != task.chunkIndex && !task.IsComplete()) return;
  int64_t begin = lowest.begin;
  auto live = [&](const TaskPtr& t) {
    if (t->localPath == task.localPath && t->chunkIndex == lowest.index) begin = t->begin;
  };
  if (lowest.index == task.chunkIndex) {
    begin = task.begin;
  } else {
    std::for_each(runningTasks_.begin(), runningTasks_.end(), live);
    std::for_each(pendingTasks_.begin(), pendingTasks_.end(), live);
  }
  digests_.Advance(task.localPath, begin);
}

std::string DownloadManager::DigestOf(const DownloadTask& task) {
  std::string digest;
  if (task.followed) digest = digests_.Finish(task.localPath, task.fileSize);
  if (digest.empty()) Md5OfFile(task.localPath, &digest, nullptr);
  return digest;
}

void DownloadManager::RestartAfterDigestMismatch(TaskPtr task) {
  if (!AdvanceAttempt(*task)) return FinishTask(*task, -4, "check md5 error", running_);
  RemoveFile(task->localPath);
  DeleteResume(task->localPath);
  DownloadFile(task->remotePath, task->localPath, task->md5, task->fileSize, task->onFinished,
               task->onSpeed, task->taskId, task->retry, task->urlIndex);
  AddDoneBytes(-task->fileSize);
  FinishTask(*task, 0, "replace", false);
}

void DownloadManager::CancelAll(int32_t mode) {
  auto drop = [this](TaskPtr& task) {
    chunkTable_.erase(task->localPath);
    FinishTask(*task, 0, "cancel", false);
  };
  for (TaskPtr& task : runningTasks_) drop(task);
  runningTasks_.clear();
  for (TaskPtr& task : pendingTasks_) drop(task);
  pendingTasks_.clear();
  chunkTable_.clear();
  digests_.ForgetAll();
  paused_ = false;
  totalBytes_ = 0;
  doneBytes_ = 0;
  stats_.ClearSamples();
  lastProgressTick_ = 0;
  stats_.ForgetLastUpdate();
  ResetSpeedStats();
  limitMode_ = mode;
}

void DownloadManager::ReleaseHeldTransfers() {
  if (paused_) return;
  int64_t now = MonotonicMicros();
  for (const TaskPtr& task : runningTasks_) {
    if (task->held && task->pacer.Admit(now)) {
      task->held = false;
      curl_easy_pause(task->handle, CURLPAUSE_CONT);
    }
  }
}

bool DownloadManager::IsRunningTask(const DownloadTask* task) const {
  return std::any_of(runningTasks_.begin(), runningTasks_.end(),
                     [task](const TaskPtr& t) { return t.get() == task; });
}

size_t DownloadManager::WriteToTask(char* data, size_t size, size_t count, void* userdata) {
  auto* task = static_cast<DownloadTask*>(userdata);
  return task == nullptr ? 0 : task->manager->OnTaskData(task, data, size * count);
}

size_t DownloadManager::OnTaskData(DownloadTask* task, const char* data, size_t size) {
  if (!running_) return 0;
  if (!IsRunningTask(task)) {
    Trace("non work task:" + std::to_string(task->fd) + ":begin:" + std::to_string(task->begin) +
          ":end:" + std::to_string(task->end));
    return 0;
  }
  if (task->bodyAccepted < 0) {
    // Only the bytes of the asked range go into the file: an error page, or a whole file
    // sent for a range that does not start at 0, is consumed and dropped.
    long status = 0;
    curl_easy_getinfo(task->handle, CURLINFO_RESPONSE_CODE, &status);
    task->bodyAccepted = status == 206 || (status == 200 && task->requestBegin == 0) ? 1 : 0;
  }
  if (task->bodyAccepted == 0) return size;
  if (!task->pacer.Admit(MonotonicMicros())) {
    task->held = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  int64_t n = std::min<int64_t>(static_cast<int64_t>(size), task->end - task->begin + 1);
  bool persist = false;
  if (n > 0) {
    auto failure = [&](const char* what) {
      Trace(std::string(what) + task->remotePath + ":" + std::to_string(n) + ":begin:" +
            std::to_string(task->begin) + ":end:" + std::to_string(task->end) +
            ":errno:" + std::to_string(errno));
    };
    // After a failed or short write the rest of this answer could only land at the wrong
    // offset: it is dropped, and the next attempt resumes at `begin`.
    if (::lseek(task->fd, task->begin, SEEK_SET) < 0) {
      failure("recv seek failed:");
      task->bodyAccepted = 0;
    } else if (ssize_t written = ::write(task->fd, data, static_cast<size_t>(n)); written < 0) {
      failure("recv write failed:");
      task->bodyAccepted = 0;
    } else {
      if (written < n) task->bodyAccepted = 0;
      task->begin += written;
      AdvanceDigest(*task);
      if (TickDelta(task->lastFlushTick, pumpTick_) >= kPersistIntervalMs ||
          (task->IsComplete() && !IsLastChunk(*task))) {
        task->lastFlushTick = pumpTick_;
        persist = true;
      }
    }
  }
  task->pacer.Consume(n);
  AddDoneBytes(n);
  if (persist) PersistChunk(*task);
  return static_cast<size_t>(n);
}

// The record of a file whose last chunk completes is deleted once the file is checked,
// so it is not rewritten first: replacing a record and deleting it right away makes the
// file system wait for the replaced record to reach the disk.
bool DownloadManager::IsLastChunk(const DownloadTask& task) const {
  auto entry = chunkTable_.find(task.localPath);
  return entry == chunkTable_.end() || entry->second.size() <= 1;
}

void DownloadManager::PersistChunk(const DownloadTask& task) {
  auto entry = chunkTable_.find(task.localPath);
  if (entry == chunkTable_.end()) return;
  for (ChunkRecord& record : entry->second) {
    if (record.index == task.chunkIndex) {
      record.begin = task.begin;
      record.end = task.end;
    }
  }
  SaveResume(task.localPath, task.md5, entry->second);
}

int DownloadManager::TaskProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t,
                                  curl_off_t) {
  auto* task = static_cast<DownloadTask*>(userdata);
  if (task != nullptr) task->manager->OnTaskProgress(task);
  return 0;
}

void DownloadManager::OnTaskProgress(DownloadTask* task) {
  if (!IsRunningTask(task) || !task->onSpeed) return;
  curl_off_t speed = 0;
  if (curl_easy_getinfo(task->handle, CURLINFO_SPEED_DOWNLOAD_T, &speed) != CURLE_OK) return;
  currentFile_ = task->localPath;
  task->onSpeed(task->taskId, static_cast<double>(speed));
}

void DownloadManager::AddDoneBytes(int64_t n) {
  doneBytes_ = std::max<int64_t>(doneBytes_ + n, 0);
  NoteProgress();
}

void DownloadManager::AddPresentBytes(int64_t n) {
  doneBytes_ = std::max<int64_t>(doneBytes_ + n, 0);
  TransferLog log = LoadTransferLog();
  log.downloadSize = doneBytes_;
  StoreTransferLog(log);
  NoteProgress();
}

// Progress reaches the main window at most once a second, and whenever the job is done.
void DownloadManager::NoteProgress() {
  if (paused_) return;
  int64_t now = TickCount();
  if (TickDelta(lastProgressTick_, now) < 1000 && doneBytes_ < totalBytes_) return;
  lastProgressTick_ = now;
  Post(kMsgDownloadProgress, static_cast<uint64_t>(totalBytes_), doneBytes_);
}

void DownloadManager::AnnounceJob(int64_t totalBytes) {
  totalBytes_ = totalBytes;
  stats_.RestartClock(TickCount());
  Post(kMsgDownloadProgress, static_cast<uint64_t>(totalBytes_), doneBytes_);
}

}  // namespace vht::net
