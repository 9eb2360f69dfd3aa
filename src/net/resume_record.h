// Resume records: beside every file being downloaded, "<file>.cfg" lists the byte ranges
// still outstanding, so that an interrupted download continues where it stopped. A
// record is replaced whole through a temporary file and a rename, so a crash leaves the
// old or the new record, never half of one. Used on the worker thread.
//
// Game files named "*.cfg" are common, so the name "<file>.cfg" may belong to a file
// that is not a record. Two rules keep such a file intact:
// - Only a JSON object with a string "md5" and an array "infoList" is a record. Anything
//   else at that name (another format, other JSON, a file that cannot be read) is never
//   read as a record, written over or deleted; the file it would serve is then
//   downloaded without a record, so an interruption starts it afresh. Records written by
//   earlier versions have this shape and still resume.
// - The download manager never writes or deletes the record of a file whose record name
//   is itself a target of the same job (a job holding both "x" and "x.cfg"): "x" then
//   goes without a record, before or after "x.cfg" is queued.
// A record is trusted only for the digest it names and when its ranges lie inside the
// file; a record of the same shape for another digest or size describes an old partial
// download, which is discarded with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vht::net {

// Files are fetched in ranges of this many bytes.
inline constexpr int64_t kChunkSize = 33554432;

// One outstanding range of a file: `begin` is the next byte still to be written, `end`
// the range's last byte (inclusive). A range is complete once begin > end.
struct ChunkRecord {
  int32_t index = 0;
  int64_t begin = 0;
  int64_t end = -1;
  bool operator==(const ChunkRecord&) const = default;
};

// The ranges of a new download of `fileSize` bytes (> 0): whole chunks of kChunkSize,
// then the remainder.
std::vector<ChunkRecord> PlanChunks(int64_t fileSize);

std::string ResumePath(const std::string& localPath);

// Reads the outstanding ranges of `localPath`. A file at the record's name that is not a
// record is left alone and yields nothing. A record for another digest, with nothing
// outstanding, with a range outside [0, fileSize) or with ranges that overlap is
// discarded together with the partial file, so that the file is fetched afresh.
bool LoadResume(const std::string& localPath, const std::string& md5, int64_t fileSize,
                std::vector<ChunkRecord>* ranges);
// True when a file that is not a record sits at the record's name of `localPath`.
bool IsForeignFileAtResumePath(const std::string& localPath);
// Failures to write are silent: the next write tries again.
void SaveResume(const std::string& localPath, const std::string& md5,
                const std::vector<ChunkRecord>& records);
// True when a record for digest `md5` exists.
bool HasResumeFile(const std::string& localPath, const std::string& md5);
// Deletes the record of `localPath`; a file there that is not a record stays.
void DeleteResume(const std::string& localPath);

}  // namespace vht::net
