// libFuzzer target over resume records ("<file>.cfg" beside a partial download). The
// input is the record; the partial file beside it has a fixed digest and a size of three
// chunks and a bit. Ranges that load lie inside the file without overlapping, and
// what the writer makes of them loads back the same.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "net/resume_record.h"
#include "support/fuzz_files.h"

namespace {

constexpr char kDigest[] = "0123456789abcdef0123456789abcdef";
constexpr int64_t kFileSize = 3 * vht::net::kChunkSize + 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vht;
  static const std::string file = fuzz::ScratchPath("game/data.pak");
  fuzz::WriteBytes(file, "partial");
  fuzz::WriteBytes(net::ResumePath(file), std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<net::ChunkRecord> ranges;
  if (!net::LoadResume(file, kDigest, kFileSize, &ranges)) return 0;
  if (ranges.empty()) __builtin_trap();
  std::vector<net::ChunkRecord> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
  for (size_t i = 0; i < sorted.size(); ++i) {
    const net::ChunkRecord& range = sorted[i];
    if (range.begin < 0 || range.begin > range.end || range.end >= kFileSize) __builtin_trap();
    if (i > 0 && range.begin <= sorted[i - 1].end) __builtin_trap();  // ranges share no byte
  }
  net::SaveResume(file, kDigest, ranges);
  std::vector<net::ChunkRecord> again;
  if (!net::LoadResume(file, kDigest, kFileSize, &again) || again != ranges) __builtin_trap();
  return 0;
}
