// Files of a download job: queueing a file, what its ranges' ends lead to (the check of
// the complete file, the digest retry, the fall-back for servers that ignore ranges, a
// failure), its single completion, cancel, and the job's byte counters.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/env.h"
#include "base/file_util.h"
#include "base/md5.h"
#include "base/tick.h"
#include "net/transfer_engine.h"
#include "net/url_rules.h"

namespace vht::net {

void TransferEngine::DownloadFile(FileRequest request) {
  if (request.baseUrls.empty()) {
    return ReportFileResult(request, kNoBaseUrl, NoBaseUrlText("DownloadFile"));
  }
  if (!IsSafeRemotePath(request.remotePath)) {
    return ReportFileResult(request, kRefusedPath, RefusedPathText(request.remotePath));
  }
  bool recordAllowed = ClaimTarget(request.localPath);
  if (request.size <= 0) return FinishEmptyFile(request);
  const uint64_t id = nextFileId_++;
  if (recordAllowed) recordOwners_[ResumePath(request.localPath)] = id;
  auto file = std::make_unique<FileDownload>(id, std::move(request), this, checker_.follower(),
                                        recordAllowed);
  if (std::optional<int64_t> present = file->Plan(AttemptPosition{})) AddPresentBytes(*present);
  if (file->ranges().empty()) {
    FlushFileData(file->localPath());
    return file->Complete(kTransferOk, "");
  }
  FileDownload& queued = *files_.emplace(id, std::move(file)).first->second;
  for (const auto& range : queued.ranges()) Enqueue(*range);
}

// `localPath` becomes a target of the job: a file queued earlier whose record would bear
// that name gives its record up. Returns whether the new file may keep a record.
bool TransferEngine::ClaimTarget(const std::string& localPath) {
  jobTargets_.insert(localPath);
  if (auto owner = recordOwners_.find(localPath); owner != recordOwners_.end()) {
    if (auto file = files_.find(owner->second); file != files_.end()) file->second->DropRecord();
    recordOwners_.erase(owner);
  }
  return jobTargets_.count(ResumePath(localPath)) == 0 && !IsForeignFileAtResumePath(localPath);
}

// A file of no bytes needs no transfer: it ends empty, when a given digest is the digest
// of nothing.
void TransferEngine::FinishEmptyFile(const FileRequest& request) {
  const std::string digest = Md5OfBuffer("");
  if (!request.md5.empty() && request.md5 != digest) {
    Trace(request.remotePath + ":" + request.md5 + "!=" + digest);
    return ReportFileResult(request, kDigestMismatch, std::string(kDigestMismatchText));
  }
  CreateParentFolders(request.localPath);
  Env* env = Env::Default();
  int fd = env->Open(request.localPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    return ReportFileResult(request, kStartFailed, OpenFailedText(request.localPath, errno));
  }
  env->SyncData(fd);
  env->Close(fd);
  ReportFileResult(request, kTransferOk, "");
}

void TransferEngine::OnRangeComplete(RangeTransfer& range) {
  FileDownload& file = *range.file;
  const AttemptPosition at = range.attempt;
  file.RemoveRange(&range);
  if (file.ranges().empty()) return StartCheck(file, at);
  if (file.rangesRefused()) FallBackToOneRange(file);
}

void TransferEngine::StartCheck(FileDownload& file, const AttemptPosition& at) {
  file.BeginCheck(at);
  const FileRequest& request = file.request();
  checker_.Start({file.id(), request.localPath, request.size, request.md5, file.followed()});
}

void TransferEngine::CollectCheckResults() {
  for (const FileChecker::Result& result : checker_.TakeResults()) {
    auto it = files_.find(result.id);
    if (it != files_.end() && it->second->checking()) OnChecked(*it->second, result);
  }
}

void TransferEngine::OnChecked(FileDownload& file, const FileChecker::Result& result) {
  AttemptPosition at = file.EndCheck();
  if (result.matches) return EndFile(file, kTransferOk, "");
  const FileRequest& request = file.request();
  Trace(request.remotePath + ":" + request.md5 + "!=" + result.digest);
  RestartAfterDigestMismatch(file, at);
}

// The whole file is fetched again from the attempt after `at`; after the last base URL
// the file fails.
void TransferEngine::RestartAfterDigestMismatch(FileDownload& file, AttemptPosition at) {
  if (!at.Advance(kRetriesPerUrl, file.baseUrls().size())) {
    return EndFile(file, kDigestMismatch, std::string(kDigestMismatchText));
  }
  AddDoneBytes(-file.Restart(at));
  for (const auto& range : file.ranges()) Enqueue(*range);
}

// The server of this file answers a range with the whole file. One range from the file's
// lowest outstanding byte takes the place of its ranges. When the file's first range is
// running, asked from byte 0, its answer is (or will be) the file from its start: it
// writes on to the end. Otherwise a new transfer asks from the lowest outstanding byte
// and uses a whole-file answer from there.
void TransferEngine::FallBackToOneRange(FileDownload& file) {
  auto fromStart = std::find_if(runningTasks_.begin(), runningTasks_.end(), [&file](auto* t) {
    return t->file == &file && t->requestBegin == 0 && t->body != BodyUse::kDiscard;
  });
  RangeTransfer* kept = fromStart != runningTasks_.end() ? *fromStart : nullptr;
  Unschedule(file, kept);
  auto [range, rewritten] = file.MergeRanges();
  AddDoneBytes(-rewritten);
  if (range != kept) Enqueue(*range);
}

// A file reports its result once: when one of its ranges has failed for good, its other
// ranges stop without a report of their own; their progress stays in the resume record.
void TransferEngine::FailFile(FileDownload& file, int32_t code, const std::string& message) {
  file.SaveRecord();
  EndFile(file, code, message);
}

// The file's end: its transfers stop, its completion fires once, a complete file's
// record goes, and the FileDownload is destroyed. The callback may queue files or cancel the
// job; this file is no longer part of it by then.
void TransferEngine::EndFile(FileDownload& file, int32_t code, const std::string& message) {
  if (!file.ranges().empty()) Unschedule(file);
  auto it = files_.find(file.id());
  FilePtr owned = std::move(it->second);
  files_.erase(it);
  if (running_) owned->Complete(code, message);
  if (code == kTransferOk) owned->DeleteRecord();
}

bool TransferEngine::IsFallbackDue(const FileDownload& file) const {
  return std::find(fallbacksDue_.begin(), fallbacksDue_.end(), file.id()) != fallbacksDue_.end();
}

void TransferEngine::ApplyDueFallbacks() {
  for (uint64_t id : std::exchange(fallbacksDue_, {})) {
    auto it = files_.find(id);
    if (it != files_.end()) FallBackToOneRange(*it->second);
  }
}

// Takes the file's ranges out of the queues and off the multi handle, all but `keep`.
void TransferEngine::Unschedule(FileDownload& file, const RangeTransfer* keep) {
  auto ofFile = [&file, keep](const RangeTransfer* t) { return t->file == &file && t != keep; };
  for (RangeTransfer* task : runningTasks_) {
    if (ofFile(task)) ReleaseTransfer(*task);
  }
  std::erase_if(runningTasks_, ofFile);
  std::erase_if(largeRanges_, ofFile);
  std::erase_if(smallRanges_, ofFile);
}

void TransferEngine::CancelAll(JobMode mode) {
  for (RangeTransfer* task : runningTasks_) ReleaseTransfer(*task);
  runningTasks_.clear();
  largeRanges_.clear();
  smallRanges_.clear();
  files_.clear();
  fallbacksDue_.clear();
  checker_.CancelAll();
  jobTargets_.clear();
  recordOwners_.clear();
  totalBytes_ = 0;
  doneBytes_ = 0;
  lastProgressTick_ = 0;
  speed_.StartJob(mode, TickCount());
}

void TransferEngine::AddDoneBytes(int64_t n) {
  doneBytes_ = std::max<int64_t>(doneBytes_ + n, 0);
  NoteProgress();
}

void TransferEngine::AddPresentBytes(int64_t n) {
  doneBytes_ = std::max<int64_t>(doneBytes_ + n, 0);
  TransferLog log = env_.LoadTransferLog();
  log.downloadSize = doneBytes_;
  env_.StoreTransferLog(log);
  NoteProgress();
}

// Progress reaches the observer at most once a second, and whenever the job is done.
void TransferEngine::NoteProgress() {
  if (speed_.paused()) return;
  int64_t now = TickCount();
  if (TickDelta(lastProgressTick_, now) < 1000 && doneBytes_ < totalBytes_) return;
  lastProgressTick_ = now;
  if (env_.observer) env_.observer->OnTransferProgress(totalBytes_, doneBytes_);
}

void TransferEngine::AnnounceJob(int64_t totalBytes) {
  totalBytes_ = totalBytes;
  speed_.RestartClock(TickCount());
  if (env_.observer) env_.observer->OnTransferProgress(totalBytes_, doneBytes_);
}

void TransferEngine::ExtendJob(int64_t moreBytes) {
  totalBytes_ += moreBytes;
  if (env_.observer) env_.observer->OnTransferProgress(totalBytes_, doneBytes_);
}

}  // namespace vht::net
