// Both appliers on hand-built patches: how control entries move through the old file,
// every status and diagnostic, the 8-byte integers beyond 32 bits, and a failed apply
// leaving whatever was under the new file's name untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "patch/inner_block.h"
#include "patch/memory_patch_applier.h"
#include "patch/streaming_patch_applier.h"
#include "patch_fixtures.h"
#include "support/temp_dir.h"

namespace vht::patch {
namespace {

using test::BuildInnerBlock;
using test::InnerBlockParts;
using test::ZlibEnvelope;

// Written under both output names before each apply, so a test can tell whether an apply replaced
// the file.
constexpr char kPrevious[] = "the previous version";

// A folder with the old file and the patch, and an output folder whose only content is
// what the appliers leave behind.
class ApplierFixture : public ::testing::Test {
 protected:
  // Each call rewrites all four files, so cases in one loop do not see each other's output.
  void Prepare(const std::string& old, const std::string& envelope) {
    oldPath = dir.Write("old.bin", old);
    patchPath = dir.Write("patch.bin", envelope);
    streamingPath = dir.Write("out/streaming.bin", kPrevious);
    memoryPath = dir.Write("out/memory.bin", kPrevious);
  }

  // Both appliers read the same old file and patch but write to separate outputs, so their results
  // can be compared side by side.
  StreamingApplyResult Streaming() { return ApplyPatchStreaming(oldPath, streamingPath, patchPath); }
  MemoryApplyResult InMemory() { return ApplyPatchInMemory(oldPath, memoryPath, patchPath); }

  // Sorted, so a comparison with the expected list does not depend on directory order; any file an
  // apply left behind in "out" shows up as an extra name.
  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  vht::test::TempDir dir;
  std::string oldPath, patchPath, streamingPath, memoryPath;
};

bool HasDiagnostic(const Diagnostics& diagnostics, const std::string& prefix) {
  for (const std::string& line : diagnostics) {
    // rfind with position 0 is a starts-with test; an empty prefix matches any line but not an
    // empty list.
    if (line.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

int64_t Gib(int64_t n) { return n << 30; }

struct SuccessCase {
  const char* name;
  std::string old;
  InnerBlockParts parts;
  std::string expected;
};

using PatchApplication = ApplierFixture;

TEST_F(PatchApplication, ControlEntriesAddCopyAndSeekThroughTheOldFile) {
  const std::vector<SuccessCase> cases = {
      {"add from the old file, then copy extra bytes",
       "AB",
       {.entries = {{2, 3, 0}}, .diff = std::string("\0\1", 2), .extra = "xyz", .newSize = 5},
       "ACxyz"},
      // Entry 2 starts at old position 4 - 6 = -2, entry 3 at 6 and runs past the end.
      {"negative seeks move backwards; outside the old file counts as zero",
       "ABCDEFGH",
       {.entries = {{4, 0, -6}, {4, 0, 4}, {4, 0, 0}},
        .diff = std::string(4, '\0') + std::string(4, '\1') + std::string(4, '\2'),
        .newSize = 12},
       "ABCD\1\1BCIJ\2\2"},
      // Read from bytes 0-3 only, the seek would be 2 and the second add would read "GH".
      {"a seek beyond 32 bits lands outside the old file",
       "ABCDEFGH",
       {.entries = {{4, 0, Gib(4) + 2}, {4, 0, 0}}, .diff = std::string(8, '\0'), .newSize = 8},
       std::string("ABCD\0\0\0\0", 8)},
      {"an empty new file", "ABC", {.newSize = 0}, ""},
  };
  for (const SuccessCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs through both appliers with the same envelope-wrapped inner block.
    Prepare(c.old, ZlibEnvelope(BuildInnerBlock(c.parts)));
    StreamingApplyResult streaming = Streaming();
    EXPECT_EQ(streaming.code, kStreamingOk) << DescribeStreamingResult(streaming);
    EXPECT_EQ(dir.Read("out/streaming.bin"), c.expected);
    MemoryApplyResult memory = InMemory();
    // The in-memory applier returns 0 on success and -1 on any failure.
    EXPECT_EQ(memory.code, 0) << ::testing::PrintToString(memory.diagnostics);
    EXPECT_EQ(dir.Read("out/memory.bin"), c.expected);
  }
}

struct FailureCase {
  const char* name;
  std::string inner;
  // code is the streaming result code; status is the walk status, 0 when the failure comes before
  // the control walk starts.
  int code;
  int status;
  std::string diagnostic;  // a prefix of one in-memory diagnostic
};

// Forces header lengths that disagree with the blocks actually built.
InnerBlockParts WithLengths(InnerBlockParts parts, int64_t controlLength, int64_t diffLength) {
  parts.overrideLengths = true;
  parts.controlLength = controlLength;
  parts.diffLength = diffLength;
  return parts;
}

TEST_F(PatchApplication, CorruptPatchesFailWithTheirStatusAndLeaveThePreviousFile) {
  const InnerBlockParts twoBytes = {.entries = {{0, 2, 0}}, .extra = "xy", .newSize = 2};
  // The header is 32 bytes and each control entry 24 (three 8-byte integers, hence -24 for one
  // entry), so the diff block starts at 32 + 1000 = 1032 and the extra block at 32 + 24 + 1000 =
  // 1056. A tail of 20 zero bytes is less than one entry. A new size of 1 TiB outruns a control
  // block that yields only 2 bytes.
  const std::vector<FailureCase> cases = {
      {"inner block shorter than its header", BuildInnerBlock(twoBytes).substr(0, 20), kStreamingBadHeader, 0,
       "fread("},
      {"classic bsdiff magic", BuildInnerBlock({.magic = "BSDIFF40", .entries = {{0, 2, 0}}, .extra = "xy", .newSize = 2}),
       kStreamingBadHeader, 0, "Corrupt patch"},
      {"negative control length", BuildInnerBlock(WithLengths(twoBytes, -24, 0)), kStreamingBadHeader, 0,
       "Corrupt patch"},
      {"negative new size", BuildInnerBlock({.newSize = -1}), kStreamingBadHeader, 0, "Corrupt patch"},
      {"diff block starting past the inner block", BuildInnerBlock(WithLengths(twoBytes, 1000, 0)),
       kStreamingDiffOutside, 0, "fseeko(patchfile, 1032)"},
      {"extra block starting past the inner block", BuildInnerBlock(WithLengths(twoBytes, 24, 1000)),
       kStreamingExtraOutside, 0, "fseeko(patchfile, 1056)"},
      {"control block ending inside an entry",
       BuildInnerBlock({.extra = "xy", .newSize = 2, .controlTail = std::string(20, '\0')}), kStreamingApplyFailed,
       kWalkControlTruncated, "Corrupt patch"},
      {"negative add length", BuildInnerBlock({.entries = {{-1, 2, 0}}, .extra = "xy", .newSize = 2}),
       kStreamingApplyFailed, kWalkAddOutOfRange, "Corrupt patch"},
      {"negative copy length", BuildInnerBlock({.entries = {{0, -2, 0}}, .extra = "xy", .newSize = 2}),
       kStreamingApplyFailed, kWalkAddOutOfRange, "Corrupt patch"},
      // Read from bytes 0-3 only, the add length would be 2 and the patch would apply.
      {"add length beyond 32 bits",
       BuildInnerBlock({.entries = {{Gib(4) + 2, 0, 0}}, .diff = "ab", .newSize = 2}), kStreamingApplyFailed,
       kWalkAddOutOfRange, "Corrupt patch"},
      {"add part past the new size", BuildInnerBlock({.entries = {{3, 0, 0}}, .diff = "abc", .newSize = 2}),
       kStreamingApplyFailed, kWalkAddOutOfRange, "Corrupt patch"},
      {"diff block exhausted", BuildInnerBlock({.entries = {{2, 0, 0}, {2, 0, 0}}, .diff = "abc", .newSize = 4}),
       kStreamingApplyFailed, kWalkAddFailed, "Corrupt patch"},
      {"copy part past the new size", BuildInnerBlock({.entries = {{0, 3, 0}}, .extra = "xyz", .newSize = 2}),
       kStreamingApplyFailed, kWalkCopyOutOfRange, "Corrupt patch"},
      {"extra block exhausted", BuildInnerBlock({.entries = {{0, 2, 0}, {0, 2, 0}}, .extra = "xyz", .newSize = 4}),
       kStreamingApplyFailed, kWalkCopyFailed, "Corrupt patch"},
      {"new size beyond what the blocks hold",
       BuildInnerBlock({.entries = {{0, 2, 0}}, .extra = "xy", .newSize = Gib(1024)}), kStreamingApplyFailed,
       kWalkControlTruncated, "Corrupt patch"},
  };
  // Every case patches "ABCDEFGH", then checks that both outputs still hold the previous text and
  // that nothing else was left in the folder.
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare("ABCDEFGH", ZlibEnvelope(c.inner));
    StreamingApplyResult streaming = Streaming();
    EXPECT_EQ(streaming.code, c.code);
    EXPECT_EQ(streaming.status, c.status);
    MemoryApplyResult memory = InMemory();
    EXPECT_EQ(memory.code, -1);
    EXPECT_TRUE(HasDiagnostic(memory.diagnostics, c.diagnostic)) << ::testing::PrintToString(memory.diagnostics);
    EXPECT_EQ(dir.Read("out/streaming.bin"), kPrevious);
    EXPECT_EQ(dir.Read("out/memory.bin"), kPrevious);
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"memory.bin", "streaming.bin"}));
  }
}

TEST(InMemoryApply, ChecksTheHeaderAgainstTheExpectedSize) {
  // The header's new size of 2 must equal the size of the buffer passed in.
  const std::string inner = BuildInnerBlock({.entries = {{0, 2, 0}}, .extra = "xy", .newSize = 2});
  const std::vector<uint8_t> bytes(inner.begin(), inner.end());
  const std::vector<std::pair<size_t, std::string>> cases = {
      {2, ""},
      {3, "Corrupt param of newsize"},
  };
  for (const auto& [expectedSize, diagnostic] : cases) {
    std::vector<uint8_t> out(expectedSize);
    Diagnostics diagnostics;
    // The old data is empty, which is enough here because the one entry only copies from the extra
    // block.
    int code = ApplyInnerBlockInMemory({}, bytes, out, &diagnostics);
    EXPECT_EQ(code, diagnostic.empty() ? 0 : -1);
    EXPECT_EQ(diagnostics, diagnostic.empty() ? Diagnostics{} : Diagnostics{diagnostic});
  }
}

TEST_F(PatchApplication, FilesThatCannotBeOpenedOrCreated) {
  const std::string envelope = ZlibEnvelope(BuildInnerBlock({.entries = {{0, 2, 0}}, .extra = "xy", .newSize = 2}));
  Prepare("AB", envelope);
  const std::string missing = dir / "missing.bin";
  const std::string noFolder = dir / "no/such/folder/new.bin";
  // Only 3 bytes of the envelope, too few to decompress.
  const std::string truncated = dir.Write("truncated.bin", envelope.substr(0, 3));
  struct Case {
    const char* name;
    std::string old, neu, patch;
    StreamingApplyResult streaming;
    std::string diagnostic;
  };
  // The streaming status carries the errno or the envelope's own code, and the in-memory
  // diagnostic names the same path.
  const std::vector<Case> cases = {
      {"patch missing", oldPath, streamingPath, missing, {kStreamingPatchUnreadable, ENOENT}, "patch file: " + missing},
      {"patch envelope cut short", oldPath, streamingPath, truncated,
       {kStreamingPatchUnreadable, -2}, "patch envelope(" + truncated + "): -2"},
      {"old file missing", missing, streamingPath, patchPath, {kStreamingOldUnreadable, ENOENT}, "old file: " + missing},
      {"new file's folder missing", oldPath, noFolder, patchPath, {kStreamingNewNotCreated, ENOENT},
       "failed to write new file: " + noFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamingApplyResult streaming = ApplyPatchStreaming(c.old, c.neu, c.patch);
    EXPECT_EQ(streaming.code, c.streaming.code);
    EXPECT_EQ(streaming.status, c.streaming.status);
    MemoryApplyResult memory = ApplyPatchInMemory(c.old, c.neu, c.patch);
    EXPECT_EQ(memory.code, -1);
    EXPECT_TRUE(HasDiagnostic(memory.diagnostics, c.diagnostic)) << ::testing::PrintToString(memory.diagnostics);
  }
}

// The old file is set to 0750 and the outputs are removed first, so both appliers create their
// files fresh.
TEST_F(PatchApplication, TheNewFileKeepsTheOldFilesPermissions) {
  Prepare("AB", ZlibEnvelope(BuildInnerBlock({.entries = {{2, 0, 0}}, .diff = std::string(2, '\0'), .newSize = 2})));
  ::chmod(oldPath.c_str(), 0750);
  std::filesystem::remove(streamingPath);
  std::filesystem::remove(memoryPath);
  ASSERT_EQ(Streaming().code, kStreamingOk);
  ASSERT_EQ(InMemory().code, 0);
  for (const std::string& path : {streamingPath, memoryPath}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // umask(umask(0)) reads the process umask and puts it back; the new file's mode is 0750
    // filtered by it.
    EXPECT_EQ(st.st_mode & 0777, 0750u & ~::umask(::umask(0)));
  }
}

// A file-size limit makes writes fail part-way, the way a full disk does.
class FileSizeLimit {
 public:
  // Lowers the soft file-size limit until the object is destroyed, and saves the old limit and
  // signal handler so the destructor can restore them.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ would otherwise end the process when a write passes the limit; ignored, the write
    // fails with an error instead.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_;
};

TEST_F(PatchApplication, AWriteThatRunsOutOfSpaceFailsAndLeavesThePreviousFile) {
  // 100 pseudo-random bytes taken from the extra block by a single copy entry, with an empty old
  // file.
  const std::string extra = test::PseudoRandomBytes(100, 3);
  Prepare("", ZlibEnvelope(BuildInnerBlock({.entries = {{0, 100, 0}}, .extra = extra, .newSize = 100})));
  StreamingApplyResult streaming;
  MemoryApplyResult memory;
  {
    // The limit is scoped to this block so it is lifted before the outputs are read back.
    FileSizeLimit limit(64);
    streaming = Streaming();
    memory = InMemory();
  }
  EXPECT_EQ(streaming.code, kStreamingApplyFailed);
  // The bytes come from a copy step, so the walk reports a failed copy.
  EXPECT_EQ(streaming.status, kWalkCopyFailed);
  EXPECT_EQ(memory.code, -1);
  // 64 of the 100 bytes fit under the limit before the write failed.
  EXPECT_EQ(memory.diagnostics, Diagnostics{"failed to write to new file: " + memoryPath + ", diff size(64:100)"});
  EXPECT_EQ(dir.Read("out/streaming.bin"), kPrevious);
  EXPECT_EQ(dir.Read("out/memory.bin"), kPrevious);
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"memory.bin", "streaming.bin"}));
}

}  // namespace
}  // namespace vht::patch
