// The transfers of file ranges on the multi handle: the handle pool, the pump pass, the
// choice of the next range for a free slot, starting and releasing transfers, and what a
// finished transfer leads to.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "base/env.h"
#include "base/file_util.h"
#include "base/tick.h"
#include "net/transfer_engine.h"
#include "net/url_rules.h"

namespace vht::net {
namespace {

constexpr int kIdleWaitMs = 1;
constexpr int kMaxIdleWaits = 5;
// A pass ends after this long even while data keeps flowing, so that tasks posted to the
// worker (a pause, a restart) wait at most this long.
constexpr auto kPassBudget = std::chrono::milliseconds(20);
// Ranges from this size on are bound by bandwidth; smaller ones by round trips.
constexpr int64_t kLargeRange = 1 << 20;

std::string RangeText(int64_t begin, int64_t end) {
  return std::to_string(begin) + "-" + std::to_string(end);
}

// A single id for a pointer in trace lines.
std::string IdOf(const void* pointer) {
  return std::to_string(reinterpret_cast<uintptr_t>(pointer));
}

bool IsLarge(const RangeTransfer* task) { return task->large; }

// HTTP/2 is asked for over TLS only, and only for small ranges. Every HTTP/2 transfer
// to a host shares one connection, and the server's socket buffer there fills with
// megabytes of a large range ahead of the small answers, which then wait a link's worth
// of time each; so a large range takes an HTTP/1.1 connection of its own, on the large
// ranges' multi handle (libcurl 7.88 can leave the last bytes of an HTTP/1.1 answer over
// TLS unread when it shares a multi handle with an HTTP/2 connection to the same host).
// Plain-http servers get a connection per transfer at once.
bool UsesHttp2(const std::string& url, const RangeTransfer& task, bool http1Only) {
  constexpr std::string_view kTls = "https://";
  return !http1Only && !task.large && url.size() >= kTls.size() &&
         std::equal(kTls.begin(), kTls.end(), url.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

void TransferEngine::FillHandlePool() {
  EnsureCurlInitialised();
  for (int i = 0; i < env_.maxTransfers; ++i) {
    CURL* h = NewTransferHandle();
    if (h == nullptr) return;
    handlePool_.push_back(h);
  }
}

CURL* TransferEngine::NewTransferHandle() {
  EasyHandle owned = NewSafeEasyHandle(env_.caFile);
  if (!owned) return nullptr;
  CURL* h = owned.release();
  allHandles_.push_back(h);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TransferEngine::WriteToTask);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  // A transfer fails when no byte arrived for the stall time. A limit on the whole
  // transfer would also count the time the player paused it, and a capped 32 MiB range
  // can take longer than that.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(env_.stallSeconds));
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TransferEngine::TaskProgress);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  return h;
}

CURL* TransferEngine::TakeHandle() {
  if (handlePool_.empty()) FillHandlePool();
  if (handlePool_.empty()) return nullptr;
  CURL* h = handlePool_.back();
  handlePool_.pop_back();
  return h;
}

void TransferEngine::Pump() {
  ApplyPendingSpeedLimit();
  if (!HasWork() || !running_) return;
  pumpTick_ = TickCount();
  CollectCheckResults();
  StartPendingTasks();
  RunTransfers();
}

// Drives the transfers for one pass: every transfer that finished is collected as soon
// as libcurl reports it, and its slot is given to the next range at once. The pass ends
// when nothing runs or waits for a check, after five idle waits, after its time budget,
// or when the manager stops.
void TransferEngine::RunTransfers() {
  const auto deadline = std::chrono::steady_clock::now() + kPassBudget;
  int idleWaits = 0;
  std::vector<curl_waitfd> largeSockets;  // reused by every wait of the pass
  while (running_) {
    int stillRunning = 0;
    curl_multi_perform(multi_.get(), &stillRunning);
    curl_multi_perform(largeMulti_.get(), &stillRunning);
    CollectFinishedTransfers(multi_.get());
    CollectFinishedTransfers(largeMulti_.get());
    ApplyDueFallbacks();
    CollectCheckResults();
    StartPendingTasks();
    if (!HasWork() || std::chrono::steady_clock::now() >= deadline) return;
    int active = 0;
    CollectLargeRangeSockets(&largeSockets);
    if (curl_multi_poll(multi_.get(), largeSockets.data(), static_cast<unsigned>(largeSockets.size()),
                        kIdleWaitMs, &active) != CURLM_OK) {
      return;
    }
    ReleaseHeldTransfers();
    if (active == 0 && ++idleWaits > kMaxIdleWaits) return;
  }
}

// The sockets of the large ranges' multi handle, for the wait on the small ranges' one;
// a socket numbered past what an fd_set holds is left out and only waits for the next
// pass.
void TransferEngine::CollectLargeRangeSockets(std::vector<curl_waitfd>* sockets) const {
  sockets->clear();
  fd_set read;
  fd_set write;
  fd_set except;
  FD_ZERO(&read);
  FD_ZERO(&write);
  FD_ZERO(&except);
  int highest = -1;
  if (curl_multi_fdset(largeMulti_.get(), &read, &write, &except, &highest) != CURLM_OK) return;
  for (int fd = 0; fd <= highest; ++fd) {
    short events = (FD_ISSET(fd, &read) ? CURL_WAIT_POLLIN : 0) | (FD_ISSET(fd, &write) ? CURL_WAIT_POLLOUT : 0);
    if (events != 0) sockets->push_back({fd, events, 0});
  }
}

void TransferEngine::CollectFinishedTransfers(CURLM* multi) {
  int left = 0;
  while (running_) {
    CURLMsg* message = curl_multi_info_read(multi, &left);
    if (message == nullptr) return;
    if (message->msg == CURLMSG_DONE) OnTransferDone(message->easy_handle, message->data.result);
  }
}

void TransferEngine::StartPendingTasks() {
  while (running_ && !speed_.paused() &&
         runningTasks_.size() < static_cast<size_t>(env_.maxTransfers)) {
    RangeTransfer* task = TakeNextPending();
    if (task == nullptr) return;
    std::string failure;
    if (StartTask(*task, &failure)) {
      runningTasks_.push_back(task);
    } else if (task->attempt.Advance(kRetriesPerUrl, task->file->baseUrls().size())) {
      Enqueue(*task);
    } else {
      FailFile(*task->file, kStartFailed, failure);
    }
  }
}

// A fifth of the slots goes to large ranges while any wait, so that they keep the link
// busy; the other slots take small files first, whose cost is their round trips, and
// large ranges when no small file waits. Large ranges start longest first, so that the
// job does not end with one long range running alone.
RangeTransfer* TransferEngine::TakeNextPending() {
  size_t runningLarge = std::count_if(runningTasks_.begin(), runningTasks_.end(), IsLarge);
  size_t largeShare = std::max(1, env_.maxTransfers / 5);
  auto large = LongestStartableRange();
  if (large != largeRanges_.end() && (smallRanges_.empty() || runningLarge < largeShare)) {
    RangeTransfer* task = *large;
    largeRanges_.erase(large);
    return task;
  }
  if (smallRanges_.empty()) return nullptr;
  RangeTransfer* task = smallRanges_.front();
  smallRanges_.pop_front();
  return task;
}

// A range of a file whose digest follows its bytes starts at most one chunk per transfer
// ahead of the file's lowest outstanding byte. The digest takes the bytes in order, and
// a range that lags (HTTP/2 servers may serve some streams far slower than others) would
// otherwise leave most of the file to hash after its last byte arrived.
std::deque<RangeTransfer*>::iterator TransferEngine::LongestStartableRange() {
  const int64_t lead = env_.maxTransfers * kChunkSize;
  auto longest = largeRanges_.end();
  for (auto it = largeRanges_.begin(); it != largeRanges_.end(); ++it) {
    if (!(*it)->file->IsWithinDigestLead(**it, lead)) continue;
    if (longest == largeRanges_.end() || (*it)->Remaining() > (*longest)->Remaining()) longest = it;
  }
  return longest;
}

void TransferEngine::Enqueue(RangeTransfer& range) {
  range.large = range.Remaining() >= kLargeRange;
  (range.large ? largeRanges_ : smallRanges_).push_back(&range);
}

bool TransferEngine::StartTask(RangeTransfer& task, std::string* failure) {
  const FileRequest& file = task.file->request();
  CreateParentFolders(file.localPath);
  ReleaseTransfer(task);
  task.fd = Env::Default()->Open(file.localPath, O_RDWR | O_CREAT, 0644);
  if (task.fd < 0) {
    *failure = OpenFailedText(file.localPath, errno);
    return false;
  }
  auto fail = [&](const std::string& text) {
    ReleaseTransfer(task);
    *failure = text;
    Trace("start task failed:" + file.remotePath + ":" + text);
    return false;
  };
  if (!task.attempt.HasUrl(file.baseUrls.size())) {
    return fail("no base URL at index " + std::to_string(task.attempt.urlIndex));
  }
  task.handle = TakeHandle();
  if (task.handle == nullptr) return fail("no transfer handle");
  std::string url = JoinUrl(file.baseUrls[task.attempt.urlIndex], file.remotePath);
  if (env_.useWebExtraParam && env_.useWebExtraParam()) url += "?t=" + std::to_string(pumpTick_);
  std::string range = RangeText(task.begin, task.end);
  CURL* h = task.handle;
  SetRequestUrl(h, url);
  const bool http2 = UsesHttp2(url, task, env_.http1Only);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_PIPEWAIT, http2 ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &task);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &task);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
  speed_.SyncPacer(MonotonicMicros());
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, speed_.ReceiveBuffer());
  task.pace = {};
  task.errorBuffer[0] = '\0';
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, task.errorBuffer);
  task.requestBegin = task.begin;
  task.body = BodyUse::kUndecided;
  task.skip = 0;
  task.lastFlushTick = pumpTick_;
  CURLM* multi = task.large ? largeMulti_.get() : multi_.get();
  CURLMcode added = curl_multi_add_handle(multi, h);
  if (added != CURLM_OK) return fail(curl_multi_strerror(added));
  task.multi = multi;
  return true;
}

// The target is closed and the handle goes back to the pool; nothing is reported.
void TransferEngine::ReleaseTransfer(RangeTransfer& task) {
  if (task.fd >= 0) {
    Env::Default()->Close(task.fd);
    task.fd = -1;
  }
  if (task.handle != nullptr) {
    curl_multi_remove_handle(task.multi, task.handle);
    task.multi = nullptr;
    curl_easy_setopt(task.handle, CURLOPT_ERRORBUFFER, nullptr);
    handlePool_.push_back(task.handle);
    task.handle = nullptr;
  }
}

void TransferEngine::OnTransferDone(CURL* handle, CURLcode result) {
  auto it = std::find_if(runningTasks_.begin(), runningTasks_.end(),
                         [handle](const RangeTransfer* t) { return t->handle == handle; });
  if (it == runningTasks_.end()) {
    Trace("handle task but not found:" + IdOf(handle));
    return;
  }
  RangeTransfer& task = **it;
  runningTasks_.erase(it);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  ReleaseTransfer(task);

  if (task.IsComplete()) return OnRangeComplete(task);
  // Stopped here because its answer was the whole file for a range further in: no
  // failure of the server's, the file now asks from its lowest outstanding byte.
  if (task.body == BodyUse::kRefuse) return FallBackToOneRange(*task.file);
  if (result != CURLE_OK || (status != 200 && status != 206)) {
    std::string text = std::to_string(result) + "," + std::to_string(status);
    if (task.errorBuffer[0] != '\0') text += std::string(",") + task.errorBuffer;
    return RetryOrFail(task, kTransferFailed, text);
  }
  const std::string& remotePath = task.file->request().remotePath;
  Trace(remotePath + ":" + std::to_string(task.begin) + "<=" + std::to_string(task.end));
  RetryOrFail(task, kRangeIncomplete, "incomplete:" + RangeText(task.begin, task.end));
}

// An attempt that ended short counts, whatever it delivered: a server that keeps
// answering with less than the file's size would otherwise be asked again for ever.
// Queues the range for its next attempt (as the file's one range when its server
// ignores ranges), or fails its file when no base URL is left.
void TransferEngine::RetryOrFail(RangeTransfer& task, int32_t code, const std::string& message) {
  if (task.attempt.Advance(kRetriesPerUrl, task.file->baseUrls().size())) {
    return task.file->rangesRefused() ? FallBackToOneRange(*task.file) : Enqueue(task);
  }
  if (code == kTransferFailed) Trace(task.file->request().remotePath + ":" + message);
  FailFile(*task.file, code, message);
}

void TransferEngine::ReleaseHeldTransfers() {
  if (speed_.paused()) return;
  int64_t now = MonotonicMicros();
  for (RangeTransfer* task : runningTasks_) {
    if (speed_.pacer().ReleaseHeld(task->pace, now)) curl_easy_pause(task->handle, CURLPAUSE_CONT);
  }
}

bool TransferEngine::IsRunningTask(const RangeTransfer* task) const {
  return std::find(runningTasks_.begin(), runningTasks_.end(), task) != runningTasks_.end();
}

}  // namespace vht::net
