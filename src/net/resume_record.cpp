#include "net/resume_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/file_util.h"
#include "base/json_util.h"

namespace vht::net {
namespace {

void DiscardDownload(const std::string& localPath) {
  RemoveFile(localPath);
  DeleteResume(localPath);
}

// True when the file at the record's name is a record; `record` then holds it.
bool ReadRecord(const std::string& localPath, Json::Value* record) {
  std::string text;
  return ReadWholeFile(ResumePath(localPath), &text) && ParseJson(text, record) &&
         record->isObject() && (*record)["md5"].isString() && (*record)["infoList"].isArray();
}

bool RecordHasDigest(const Json::Value& record, const std::string& md5) {
  std::string recorded;
  return TakeString(record, "md5", &recorded) && recorded == md5;
}

// The ranges of one download never share a byte; a record whose ranges overlap is
// damaged, and following it would fetch and count bytes twice.
bool RangesOverlap(std::vector<ChunkRecord> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const ChunkRecord& a, const ChunkRecord& b) { return a.begin < b.begin; });
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].begin <= ranges[i - 1].end) return true;
  }
  return false;
}

}  // namespace

std::vector<ChunkRecord> PlanChunks(int64_t fileSize) {
  std::vector<ChunkRecord> chunks;
  int32_t index = 0;
  for (int64_t begin = 0; begin < fileSize; begin += kChunkSize, ++index) {
    chunks.push_back({index, begin, std::min(begin + kChunkSize, fileSize) - 1});
  }
  return chunks;
}

std::string ResumePath(const std::string& localPath) { return localPath + ".cfg"; }

bool LoadResume(const std::string& localPath, const std::string& md5, int64_t fileSize,
                std::vector<ChunkRecord>* ranges) {
  Json::Value record;
  if (!ReadRecord(localPath, &record)) return false;
  if (!RecordHasDigest(record, md5)) {
    DiscardDownload(localPath);
    return false;
  }
  std::vector<ChunkRecord> found;
  for (const Json::Value& item : record["infoList"]) {
    ChunkRecord chunk;
    if (!TakeInt(item, "index", &chunk.index) || !TakeInt64(item, "begin", &chunk.begin) ||
        !TakeInt64(item, "end", &chunk.end)) {
      continue;
    }
    if (chunk.end < chunk.begin) continue;
    if (chunk.begin < 0 || chunk.end >= fileSize) {
      found.clear();
      break;
    }
    found.push_back(chunk);
  }
  if (found.empty() || RangesOverlap(found)) {
    DiscardDownload(localPath);
    return false;
  }
  ranges->insert(ranges->end(), found.begin(), found.end());
  return true;
}

void SaveResume(const std::string& localPath, const std::string& md5,
                const std::vector<ChunkRecord>& records) {
  Json::Value record(Json::objectValue);
  record["md5"] = md5;
  Json::Value& list = record["infoList"] = Json::Value(Json::arrayValue);
  for (const ChunkRecord& chunk : records) {
    Json::Value item;
    item["index"] = chunk.index;
    item["begin"] = static_cast<Json::Int64>(chunk.begin);
    item["end"] = static_cast<Json::Int64>(chunk.end);
    list.append(item);
  }
  std::string path = ResumePath(localPath);
  CreateParentFolders(path);
  // Unlike the settings files, a record is not flushed to disk: it is rewritten every
  // second while a file downloads, and whatever a power cut loses is caught by the digest
  // check of the finished file.
  WriteFileAtomic(path, WriteJson(record), /*durable=*/false);
}

bool IsForeignFileAtResumePath(const std::string& localPath) {
  Json::Value record;
  return FileExists(ResumePath(localPath)) && !ReadRecord(localPath, &record);
}

bool HasResumeFile(const std::string& localPath, const std::string& md5) {
  Json::Value record;
  return ReadRecord(localPath, &record) && RecordHasDigest(record, md5);
}

void DeleteResume(const std::string& localPath) {
  Json::Value record;
  if (ReadRecord(localPath, &record)) RemoveFile(ResumePath(localPath));
}

}  // namespace vht::net
