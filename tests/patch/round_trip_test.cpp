// Patches made by our generator, applied by both appliers, give back the new file byte
// for byte, over pairs that exercise each kind of change; the same inputs give the same
// patch, also when the generator works on several threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/memory_patch_applier.h"
#include "patch/patch_generator.h"
#include "patch/streaming_patch_applier.h"
#include "patch_fixtures.h"
#include "support/temp_dir.h"

namespace vht::patch {
namespace {

using test::PseudoRandomBytes;

std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

std::string Patch(const std::string& old, const std::string& neu) {
  std::vector<uint8_t> envelope;
  EXPECT_EQ(MakePatch(Bytes(old), Bytes(neu), &envelope), kMakeOk);
  return std::string(envelope.begin(), envelope.end());
}

// Blocks of `data` in the order given by `order`.
std::string Reordered(const std::string& data, size_t blockSize, const std::vector<int>& order) {
  std::string out;
  for (int block : order) out += data.substr(block * blockSize, blockSize);
  return out;
}

// Every `stride`-th byte changed, as a recompiled file whose offsets moved.
std::string WithScatteredChanges(std::string data, size_t stride) {
  for (size_t i = stride / 2; i < data.size(); i += stride) data[i] = static_cast<char>(data[i] + 1 + i % 7);
  return data;
}

struct Pair {
  const char* name;
  std::string old;
  std::string neu;
};

std::vector<Pair> Pairs() {
  const std::string base = PseudoRandomBytes(64 << 10, 1);
  const std::string large = PseudoRandomBytes(12 << 20, 8);
  return {
      {"identical", base, base},
      {"empty old", "", PseudoRandomBytes(10000, 2)},
      {"empty new", base, ""},
      {"both empty", "", ""},
      {"appended", base, base + PseudoRandomBytes(5000, 3)},
      {"truncated", base, base.substr(0, 40000)},
      {"shuffled blocks", base, Reordered(base, 4096, {9, 3, 15, 0, 12, 6, 1, 14, 8, 2, 11, 5, 13, 7, 10, 4})},
      {"random data", base, PseudoRandomBytes(64 << 10, 4)},
      {"scattered changes", base, WithScatteredChanges(base, 97)},
      {"inserted and deleted blocks", base, base.substr(0, 20000) + PseudoRandomBytes(3000, 5) + base.substr(30000)},
      {"one block repeated", base.substr(0, 1000), base.substr(0, 1000) + base.substr(0, 1000) + base.substr(500, 300)},
      // A new file of 16 MiB and more is matched in stretches of 8 MiB on several threads;
      // here blocks move across the stretches' bounds and the file ends mid-stretch.
      {"large, blocks moved across stretches", large,
       WithScatteredChanges(Reordered(large, 1 << 20, {5, 0, 9, 2, 7, 11, 1, 8, 3, 10, 4, 6}), 100003) +
           PseudoRandomBytes(3000, 9) + large.substr(0, 5 << 20)},
  };
}

TEST(PatchRoundTrip, BothAppliersRebuildTheNewFile) {
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(pair.name);
    vht::test::TempDir dir;
    const std::string patch = Patch(pair.old, pair.neu);
    EXPECT_EQ(Patch(pair.old, pair.neu), patch) << "the same inputs gave another patch";
    const std::string oldPath = dir.Write("old.bin", pair.old);
    const std::string patchPath = dir.Write("patch.bin", patch);

    StreamingApplyResult streaming = ApplyPatchStreaming(oldPath, dir / "streaming.bin", patchPath);
    ASSERT_EQ(streaming.code, kStreamingOk) << DescribeStreamingResult(streaming);
    EXPECT_TRUE(dir.Read("streaming.bin") == pair.neu);
    MemoryApplyResult memory = ApplyPatchInMemory(oldPath, dir / "memory.bin", patchPath);
    ASSERT_EQ(memory.code, 0) << ::testing::PrintToString(memory.diagnostics);
    EXPECT_TRUE(dir.Read("memory.bin") == pair.neu);
  }
}

TEST(PatchRoundTrip, FilesMadeAndAppliedThroughPaths) {
  vht::test::TempDir dir;
  const std::string old = PseudoRandomBytes(30000, 6);
  const std::string neu = old.substr(10000) + PseudoRandomBytes(100, 7) + old.substr(0, 10000);
  PatchMakeResult made = MakePatchFile(dir.Write("old.bin", old), dir.Write("new.bin", neu), dir / "patch.bin");
  ASSERT_EQ(made.code, kMakeOk) << made.text;
  EXPECT_EQ(dir.Read("patch.bin"), Patch(old, neu));
  EXPECT_EQ(ApplyPatchStreaming(dir / "old.bin", dir / "applied.bin", dir / "patch.bin").code, kStreamingOk);
  EXPECT_TRUE(dir.Read("applied.bin") == neu);

  PatchMakeResult missing = MakePatchFile(dir / "absent.bin", dir / "new.bin", dir / "patch2.bin");
  EXPECT_EQ(missing.code, kMakeOldUnreadable);
  EXPECT_NE(missing.text.find("absent.bin"), std::string::npos);
}

}  // namespace
}  // namespace vht::patch
