// How both appliers read the old file and write the new one. They start the new file's
// write-back while they are still writing it, so that the flush before the rename finds
// little left to wait for; a write-back is only a hint, so one that fails costs no
// result. A write that fails part-way fails the apply and leaves nothing behind. The old file
// is loaded whole beside the inflate; when that load fails, the streaming applier reads
// the old bytes entry by entry instead, while the in-memory one, which needs the file
// whole, gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "patch/memory_patch_applier.h"
#include "patch/patch_generator.h"
#include "patch/streaming_patch_applier.h"
#include "patch_fixtures.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace vht::patch {
namespace {

using test::PseudoRandomBytes;
using vht::test::FaultEnv;
using vht::test::FsCall;
using vht::test::FsOp;

// Large enough that both appliers write the new file in several parts.
constexpr size_t kNewSize = size_t{9} << 20;

struct Applier {
  const char* name;
  std::function<bool(const std::string& oldPath, const std::string& newPath, const std::string& patchPath)> apply;
};

std::vector<Applier> Appliers() {
  return {
      {"streaming", [](const std::string& o, const std::string& n, const std::string& p) {
         return ApplyPatchStreaming(o, n, p).code == kStreamingOk;
       }},
      {"in memory", [](const std::string& o, const std::string& n, const std::string& p) {
         return ApplyPatchInMemory(o, n, p).code == 0;
       }},
  };
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = PseudoRandomBytes(kNewSize, 1);
    new_ = old_;
    for (size_t i = 0; i < new_.size(); i += 4096) new_[i] = static_cast<char>(new_[i] + 1);
    std::vector<uint8_t> envelope;
    ASSERT_EQ(MakePatch({reinterpret_cast<const uint8_t*>(old_.data()), old_.size()},
                        {reinterpret_cast<const uint8_t*>(new_.data()), new_.size()}, &envelope),
              kMakeOk);
    oldPath_ = dir_.Write("old.bin", old_);
    patchPath_ = dir_.Write("patch.bin", std::string(envelope.begin(), envelope.end()));
    newPath_ = dir_ / "new.bin";
  }

  vht::test::TempDir dir_;
  std::string old_;
  std::string new_;
  std::string oldPath_;
  std::string patchPath_;
  std::string newPath_;
};

TEST_F(WriteBackTest, WriteBackStartsBeforeTheLastWriteAndCoversItBeforeTheFlush) {
  for (const Applier& applier : Appliers()) {
    SCOPED_TRACE(applier.name);
    FaultEnv env;
    {
      ScopedEnvOverride override(&env);
      ASSERT_TRUE(applier.apply(oldPath_, newPath_, patchPath_));
    }
    // The calls on the staged new file, which is the file the flush is made on.
    std::vector<FsCall> log = env.Log();
    auto flush = std::find_if(log.begin(), log.end(), [](const FsCall& c) { return c.op == FsOp::kSyncData; });
    ASSERT_NE(flush, log.end());
    std::vector<FsOp> ops;
    for (auto call = log.begin(); call != flush; ++call) {
      if (call->path == flush->path && (call->op == FsOp::kWrite || call->op == FsOp::kStartWriteBack)) {
        ops.push_back(call->op);
      }
    }
    auto firstWriteBack = std::find(ops.begin(), ops.end(), FsOp::kStartWriteBack);
    auto lastWrite = std::find(ops.rbegin(), ops.rend(), FsOp::kWrite);
    ASSERT_NE(lastWrite, ops.rend());
    EXPECT_LT(firstWriteBack - ops.begin(), ops.rend() - lastWrite - 1) << "no write-back while writing";
    EXPECT_EQ(ops.back(), FsOp::kStartWriteBack) << "the last write's write-back was not started";
    EXPECT_EQ(ReadAll(newPath_), new_);
  }
}

TEST_F(WriteBackTest, AFailedWriteBackStillGivesTheNewFile) {
  for (const Applier& applier : Appliers()) {
    SCOPED_TRACE(applier.name);
    std::filesystem::remove(newPath_);
    FaultEnv env;
    env.FailNth(FsOp::kStartWriteBack, 1);
    {
      ScopedEnvOverride override(&env);
      ASSERT_TRUE(applier.apply(oldPath_, newPath_, patchPath_));
    }
    EXPECT_EQ(ReadAll(newPath_), new_);
  }
}

TEST_F(WriteBackTest, AWriteThatFailsPartWayFailsTheApplyAndLeavesNothingBehind) {
  for (const Applier& applier : Appliers()) {
    for (int failedWrite : {1, 2, 5}) {
      SCOPED_TRACE(std::string(applier.name) + ", write " + std::to_string(failedWrite));
      FaultEnv env;
      env.FailNth(FsOp::kWrite, failedWrite);
      {
        ScopedEnvOverride override(&env);
        EXPECT_FALSE(applier.apply(oldPath_, newPath_, patchPath_));
      }
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        left.push_back(entry.path().filename());
      }
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"old.bin", "patch.bin"}));
    }
  }
}

TEST_F(WriteBackTest, WhenTheOldFileCannotBeLoadedWholeOnlyTheStreamingApplierGoesOn) {
  struct Case {
    Applier applier;
    bool succeeds;
  };
  std::vector<Applier> appliers = Appliers();
  for (const Case& c : {Case{appliers[0], true}, Case{appliers[1], false}}) {
    SCOPED_TRACE(c.applier.name);
    std::filesystem::remove(newPath_);
    FaultEnv env;
    env.FailNth(FsOp::kReadAt, 1);  // the whole-file load; the patch is read sequentially
    {
      ScopedEnvOverride override(&env);
      EXPECT_EQ(c.applier.apply(oldPath_, newPath_, patchPath_), c.succeeds);
    }
    EXPECT_EQ(std::filesystem::exists(newPath_), c.succeeds);
    if (c.succeeds) EXPECT_TRUE(ReadAll(newPath_) == new_) << "not the new file";
  }
}

}  // namespace
}  // namespace vht::patch
