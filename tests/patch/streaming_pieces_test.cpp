// New files above 50 MiB: the streaming applier writes them in pieces of 50 MiB, entries
// that straddle a piece boundary come out right, and the quit probe stops the apply after
// the current piece without leaving anything under the new file's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "patch/inner_block.h"
#include "patch/memory_patch_applier.h"
#include "patch/patch_generator.h"
#include "patch/streaming_patch_applier.h"
#include "patch_fixtures.h"
#include "support/temp_dir.h"

namespace vht::patch {
namespace {

using test::BuildInnerBlock;
using test::PseudoRandomBytes;
using test::ZlibEnvelope;

// One MiB past a piece, so the new file takes one full piece and a 1 MiB second one.
constexpr int64_t kAboveOnePiece = int64_t{kStreamingPieceSize} + (1 << 20);

// 51 MiB made of a 1 MiB old file: copies of it in new orders, each with a few changed
// bytes, and new data between them, so entries seek backwards and cross piece boundaries.
std::string LargeNewFrom(const std::string& old) {
  std::string neu;
  for (int copy = 0; neu.size() < static_cast<size_t>(kAboveOnePiece); ++copy) {
    // Each copy begins at its own offset in the first 4 KiB of the old file, copy 1 at 7919 % 4096
    // = 3823, so entries seek back and forth; the loop stops once the size reaches the target, so
    // the result can run past it.
    std::string block = old.substr((copy * 7919) % 4096);
    // One changed byte per copy keeps any copy from matching the old file in full.
    block[block.size() / 3] = static_cast<char>(copy);
    neu += block + PseudoRandomBytes(1000 + copy, copy);
  }
  return neu;
}

TEST(StreamingPieces, APairAboveOnePieceRoundTripsThroughBothAppliers) {
  vht::test::TempDir dir;
  const std::string old = PseudoRandomBytes(1 << 20, 11);
  const std::string neu = LargeNewFrom(old);
  std::vector<uint8_t> envelope;
  ASSERT_EQ(MakePatch({reinterpret_cast<const uint8_t*>(old.data()), old.size()},
                      {reinterpret_cast<const uint8_t*>(neu.data()), neu.size()}, &envelope),
            kMakeOk);
  const std::string oldPath = dir.Write("old.bin", old);
  const std::string patchPath = dir.Write("patch.bin", std::string(envelope.begin(), envelope.end()));

  StreamingApplyResult streaming = ApplyPatchStreaming(oldPath, dir / "streaming.bin", patchPath);
  ASSERT_EQ(streaming.code, kStreamingOk) << DescribeStreamingResult(streaming);
  EXPECT_TRUE(dir.Read("streaming.bin") == neu);
  MemoryApplyResult memory = ApplyPatchInMemory(oldPath, dir / "memory.bin", patchPath);
  ASSERT_EQ(memory.code, 0) << ::testing::PrintToString(memory.diagnostics);
  EXPECT_TRUE(dir.Read("memory.bin") == neu);
}

// Byte i is i % 251; as 251 is prime, no shift by a power of two maps the pattern onto itself, so
// bytes written at a wrong offset show.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Sums the files directly in the folder whatever their names, so a staged file under another name
// counts too.
uintmax_t BytesIn(const std::string& folder) {
  uintmax_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) total += entry.file_size();
  return total;
}

struct QuitCase {
  const char* name;
  test::InnerBlockParts parts;
  int quitAtCall;  // 0: never
  int status;
  uintmax_t writtenWhenAsked;  // bytes on disk when the probe said quit
};

TEST(StreamingPieces, TheQuitProbeStopsAfterTheCurrentPiece) {
  const std::string large = Pattern(kAboveOnePiece);
  std::vector<QuitCase> cases;
  // The old file is empty: one entry takes the whole size from the extra block, the probe's first
  // call comes after the first piece, and exactly one piece is on disk then.
  cases.push_back({"quit while copying", {}, 1, kWalkCopyFailed, kStreamingPieceSize});
  cases.back().parts.entries = {{0, kAboveOnePiece, 0}};
  cases.back().parts.extra = large;
  cases.back().parts.newSize = kAboveOnePiece;
  cases.push_back({"quit while adding", {}, 1, kWalkAddFailed, kStreamingPieceSize});
  cases.back().parts.entries = {{kAboveOnePiece, 0, 0}};
  cases.back().parts.diff = large;
  cases.back().parts.newSize = kAboveOnePiece;
  // Two 10-byte entries: the test expects the first probe before any byte is on disk, giving
  // kWalkQuit rather than a failed copy.
  cases.push_back({"quit between entries", {}, 1, kWalkQuit, 0});
  cases.back().parts.entries = {{0, 10, 0}, {0, 10, 0}};
  cases.back().parts.extra = large.substr(0, 20);
  cases.back().parts.newSize = 20;
  // One 20-byte entry: here the probe is expected once those 20 bytes are written.
  cases.push_back({"quit after a file smaller than one piece", {}, 1, kWalkQuit, 20});
  cases.back().parts.entries = {{0, 20, 0}};
  cases.back().parts.extra = large.substr(0, 20);
  cases.back().parts.newSize = 20;
  // Same parts as the first case; a quitAtCall of 0 never equals the counter, which starts at 1.
  cases.push_back({"no quit", cases[0].parts, 0, 0, 0});

  for (const QuitCase& c : cases) {
    SCOPED_TRACE(c.name);
    vht::test::TempDir dir;
    const std::string oldPath = dir.Write("old.bin", "");
    const std::string patchPath = dir.Write("patch.bin", ZlibEnvelope(BuildInnerBlock(c.parts)));
    // The output gets a folder of its own, so BytesIn and is_empty see only what the applier
    // leaves there.
    std::filesystem::create_directory(dir / "out");
    int calls = 0;
    uintmax_t writtenWhenAsked = 0;
    auto quit = [&] {
      if (++calls != c.quitAtCall) return false;
      writtenWhenAsked = BytesIn(dir / "out");
      return true;
    };
    StreamingApplyResult result = ApplyPatchStreaming(oldPath, dir / "out/new.bin", patchPath, quit);
    if (c.quitAtCall == 0) {
      EXPECT_EQ(result.code, kStreamingOk);
      EXPECT_EQ(std::filesystem::file_size(dir / "out/new.bin"), static_cast<uintmax_t>(c.parts.newSize));
      continue;
    }
    EXPECT_EQ(result.code, kStreamingApplyFailed);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(writtenWhenAsked, c.writtenWhenAsked);
    // After a quit the folder holds nothing: the staged bytes are gone and no new.bin was made.
    EXPECT_EQ(BytesIn(dir / "out"), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  }
}

}  // namespace
}  // namespace vht::patch
