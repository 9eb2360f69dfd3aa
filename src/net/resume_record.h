// Resume records: beside every file being downloaded, "<file>.cfg" lists the byte ranges
// still outstanding, so that an interrupted download continues where it stopped. A
// record is replaced whole through a temporary file and a rename, so a crash leaves the
// old or the new record, never half of one. Used on the worker thread.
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

// Reads the outstanding ranges of `localPath`. An unreadable or unparsable record is
// left alone and yields nothing. A record for another digest, without a range list, with
// nothing outstanding or with a range outside [0, fileSize) is discarded together with
// the partial file, so that the file is fetched afresh.
bool LoadResume(const std::string& localPath, const std::string& md5, int64_t fileSize,
                std::vector<ChunkRecord>* ranges);
// Failures to write are silent: the next write tries again.
void SaveResume(const std::string& localPath, const std::string& md5,
                const std::vector<ChunkRecord>& records);
// True when a readable record for digest `md5` exists.
bool HasResumeFile(const std::string& localPath, const std::string& md5);
void DeleteResume(const std::string& localPath);

}  // namespace vht::net
