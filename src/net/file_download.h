// FileDownload is one file of a download job: its outstanding byte ranges (the
// RangeTransfers), its resume record, the digest that follows its bytes, the bytes it
// counted toward the job, and its completion, which fires exactly once. Worker thread
// only; the transfer engine creates it in DownloadFile() and destroys it right after the
// completion, or without one when the job is cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/attempt_position.h"
#include "net/digest_follower.h"
#include "net/range_transfer.h"
#include "net/resume_record.h"

namespace vht::net {

// code 0 success or negative failure (net/transfer_errors.h), with the failure text
// (empty on success).
using FileFinishedCallback = std::function<void(int32_t taskId, int32_t code,
                                                const std::string& remotePath,
                                                const std::string& message)>;
using SpeedCallback = std::function<void(int32_t taskId, double bytesPerSecond)>;

// One file to download.
struct FileRequest;
// Hands `code` and `message` to the request's completion callback, when it has one.
void ReportFileResult(const FileRequest& request, int32_t code, const std::string& message);

struct FileRequest {
  std::vector<std::string> baseUrls;  // tried in order, each a few times
  std::string remotePath;  // below a base URL; also the name reported to the callbacks
  std::string localPath;   // the target file
  std::string md5;         // digest of the whole file; empty: no check, one range
  int64_t size = 0;
  int32_t taskId = 0;               // the caller's id, handed back in the callbacks
  FileFinishedCallback onFinished;  // exactly once, on the worker thread
  SpeedCallback onSpeed;            // many times while bytes arrive
};

class FileDownload {
 public:
  using Ranges = std::vector<std::unique_ptr<RangeTransfer>>;

  // `recordAllowed` is false when the resume record's name belongs to someone else: a
  // file of the same job, or a file there that is not a record.
  FileDownload(uint64_t id, FileRequest request, TransferEngine* engine, DigestFollower& follower,
          bool recordAllowed);
  // Forgets the digest follow, which closes the follower's descriptor.
  ~FileDownload();
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  uint64_t id() const { return id_; }
  const FileRequest& request() const { return request_; }
  const std::string& localPath() const { return request_.localPath; }
  const std::vector<std::string>& baseUrls() const { return request_.baseUrls; }

  // Looks at what is on disk and creates the ranges still to fetch, each starting its
  // walk over the base URLs at `at`. Returns the bytes already in place when some were
  // found (a resume record, or the complete file), nothing when the file starts from
  // nothing. The file is complete when no range was created.
  std::optional<int64_t> Plan(const AttemptPosition& at);
  // The file came out wrong: it is deleted and planned afresh from `at`. Returns the
  // bytes it had counted, which no longer count.
  int64_t Restart(const AttemptPosition& at);

  const Ranges& ranges() const { return ranges_; }
  // Destroys a range that is complete; the record then lists the others.
  void RemoveRange(const RangeTransfer* range);

  // The server answers ranges with the whole file. The range with the lowest outstanding
  // byte now reaches to the end, takes the place of the others and uses such an answer
  // from its start. Returns that range and the bytes counted before that it writes again.
  std::pair<RangeTransfer*, int64_t> MergeRanges();
  bool rangesRefused() const { return rangesRefused_; }
  void MarkRangesRefused() { rangesRefused_ = true; }

  // The resume record lists the outstanding ranges as they stand.
  void SaveRecord() const;
  // Bytes written since the record was last saved.
  int64_t unrecorded() const { return unrecorded_; }
  void DeleteRecord() const;
  // Another file of the job is named like this one's record: the record is no longer
  // written or deleted.
  void DropRecord() { recordAllowed_ = false; }

  bool followed() const { return followed_; }
  // Every byte before the lowest outstanding range's next byte is final for the digest.
  void AdvanceDigest() const;
  // Whether `range` starts less than `lead` bytes past the lowest outstanding byte, or
  // the file's digest is not followed.
  bool IsWithinDigestLead(const RangeTransfer& range, int64_t lead) const {
    return !followed_ || range.begin - LowestRange()->begin < lead;
  }

  // Bytes of this file counted toward the job's done bytes.
  void Count(int64_t bytes) {
    counted_ += bytes;
    unrecorded_ += bytes;
  }

  // The complete file is being checked; a digest retry would continue from `at`.
  void BeginCheck(const AttemptPosition& at) {
    checking_ = true;
    checkAttempt_ = at;
  }
  // The check came back; returns where a digest retry continues.
  AttemptPosition EndCheck() {
    checking_ = false;
    return checkAttempt_;
  }
  bool checking() const { return checking_; }

  // Fires the completion; later calls do nothing.
  void Complete(int32_t code, const std::string& message);

 private:
  RangeTransfer* AddRange(const ChunkRecord& range, const AttemptPosition& at);
  void AddRanges(const std::vector<ChunkRecord>& ranges, const AttemptPosition& at);
  std::vector<ChunkRecord> Records() const;
  // The range with the lowest next byte.
  RangeTransfer* LowestRange() const;

  const uint64_t id_;
  FileRequest request_;
  TransferEngine* const engine_;
  DigestFollower& follower_;
  bool recordAllowed_;
  bool followed_ = false;
  bool rangesRefused_ = false;
  bool completed_ = false;
  bool checking_ = false;
  AttemptPosition checkAttempt_;
  int64_t counted_ = 0;
  mutable int64_t unrecorded_ = 0;  // reset by every saved record
  Ranges ranges_;
};

}  // namespace vht::net
