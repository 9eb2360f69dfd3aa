/*
 * Keeps one file's outstanding ranges as RangeTransfers, with its resume record and digest follow
 * in step with them. Plan starts the file in one of four ways: one whole range when no digest is
 * given, the record's ranges when one loads, nothing when the file on disk already has the digest,
 * otherwise fresh chunks recorded at once. counted_ tracks bytes credited to the job, so Restart
 * and MergeRanges can return what must be taken back.
 */
#include "net/file_download.h"

#include <algorithm>
#include <utility>

#include "base/env.h"
#include "base/file_util.h"
#include "base/md5.h"

namespace vht::net {
namespace {

// Files from this size on are hashed while they arrive; smaller ones when complete.
constexpr int64_t kFollowDigestFrom = 4 << 20;

// A download that starts from nothing must not keep the tail of a longer older file.
void CutToSize(const std::string& localPath, int64_t size) {
  // Only a longer file is cut; a shorter one grows as ranges write into it.
  if (FileSize(localPath) > size) Env::Default()->Truncate(localPath, size);
}

int64_t Outstanding(const std::vector<ChunkRecord>& ranges) {
  int64_t bytes = 0;
  // Ends are inclusive: a range from 0 to 99 is 100 bytes.
  for (const ChunkRecord& range : ranges) bytes += range.end - range.begin + 1;
  return bytes;
}

}  // namespace

FileDownload::FileDownload(uint64_t id, FileRequest request, TransferEngine* engine,
                 DigestFollower& follower, bool recordAllowed)
    : id_(id),
      request_(std::move(request)),
      engine_(engine),
      follower_(follower),
      recordAllowed_(recordAllowed) {}

FileDownload::~FileDownload() {
  // Follow was called only when followed_ was set.
  if (followed_) follower_.Forget(localPath());
}

std::optional<int64_t> FileDownload::Plan(const AttemptPosition& at) {
  const int64_t size = request_.size;
  if (request_.md5.empty()) {
    CutToSize(localPath(), size);
    // There is no digest to resume against: size 10 gives one range from 0 to 9, and no record is
    // saved.
    AddRanges({{0, 0, size - 1}}, at);
    return std::nullopt;
  }
  std::vector<ChunkRecord> recorded;
  if (recordAllowed_ && LoadResume(localPath(), request_.md5, size, &recorded)) {
    // For example, size 1000 with 300 bytes outstanding counts 700 as present.
    counted_ = size - Outstanding(recorded);
    AddRanges(recorded, at);
    return counted_;
  }
  std::string present;
  int64_t presentSize = 0;
  if (FileExists(localPath()) && Md5OfFile(localPath(), &present, &presentSize) &&
      present == request_.md5) {
    counted_ = presentSize;
    // No ranges are created, which the caller takes as a complete file.
    return presentSize;
  }
  CutToSize(localPath(), size);
  AddRanges(PlanChunks(size), at);
  // Saved before any byte arrives, so an interruption still leaves the whole plan on record.
  SaveRecord();
  return std::nullopt;
}

int64_t FileDownload::Restart(const AttemptPosition& at) {
  RemoveFile(localPath());
  DeleteRecord();
  ranges_.clear();
  // The bytes counted so far are returned for the caller to subtract from the job.
  int64_t uncounted = std::exchange(counted_, 0);
  AddRanges(PlanChunks(request_.size), at);
  SaveRecord();
  return uncounted;
}

void FileDownload::AddRanges(const std::vector<ChunkRecord>& ranges, const AttemptPosition& at) {
  for (const ChunkRecord& range : ranges) AddRange(range, at);
  // Files of 4 MiB and up are hashed as they arrive; the ranges must exist first, because
  // AdvanceDigest reads the lowest one.
  followed_ = !request_.md5.empty() && request_.size >= kFollowDigestFrom;
  if (!followed_) return;
  follower_.Follow(localPath());
  AdvanceDigest();
}

RangeTransfer* FileDownload::AddRange(const ChunkRecord& range, const AttemptPosition& at) {
  auto task = std::make_unique<RangeTransfer>();
  task->engine = engine_;
  task->file = this;
  task->chunkIndex = range.index;
  task->begin = range.begin;
  task->end = range.end;
  task->attempt = at;
  ranges_.push_back(std::move(task));
  return ranges_.back().get();
}

void FileDownload::RemoveRange(const RangeTransfer* range) {
  std::erase_if(ranges_, [range](const auto& r) { return r.get() == range; });
  // With no range left, nothing is saved or advanced; LowestRange needs at least one range.
  if (ranges_.empty()) return;
  SaveRecord();
  AdvanceDigest();
}

std::pair<RangeTransfer*, int64_t> FileDownload::MergeRanges() {
  RangeTransfer* kept = LowestRange();
  int64_t outstanding = 0;
  for (const auto& range : ranges_) outstanding += range->Remaining();
  // For example, size 100, kept begin 20, outstanding 50: bytes 20 to 99 are 80, so 30
  // already-written bytes are written again.
  int64_t rewritten = (request_.size - kept->begin) - outstanding;
  kept->end = request_.size - 1;
  kept->acceptsWholeFile = true;
  std::erase_if(ranges_, [kept](const auto& r) { return r.get() != kept; });
  counted_ -= rewritten;
  SaveRecord();
  return {kept, rewritten};
}

std::vector<ChunkRecord> FileDownload::Records() const {
  std::vector<ChunkRecord> records;
  for (const auto& range : ranges_) records.push_back({range->chunkIndex, range->begin, range->end});
  return records;
}

void FileDownload::SaveRecord() const {
  // Reset even when no record may be written.
  unrecorded_ = 0;
  if (recordAllowed_) SaveResume(localPath(), request_.md5, Records());
}

void FileDownload::DeleteRecord() const {
  if (recordAllowed_) DeleteResume(localPath());
}

RangeTransfer* FileDownload::LowestRange() const {
  // Callers must ensure ranges_ is not empty.
  return std::min_element(ranges_.begin(), ranges_.end(),
                          [](const auto& a, const auto& b) { return a->begin < b->begin; })
      ->get();
}

void FileDownload::AdvanceDigest() const {
  if (followed_ && !ranges_.empty()) follower_.Advance(localPath(), LowestRange()->begin);
}

void FileDownload::Complete(int32_t code, const std::string& message) {
  // The exchange lets only the first call report.
  if (!std::exchange(completed_, true)) ReportFileResult(request_, code, message);
}

void ReportFileResult(const FileRequest& request, int32_t code, const std::string& message) {
  if (request.onFinished) request.onFinished(request.taskId, code, request.remotePath, message);
}

}  // namespace vht::net
