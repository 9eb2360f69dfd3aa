// The replacing writers (WriteFileAtomic, CopyFileOver, MoveFileOver) when a call fails,
// when the power goes at any step, and when two threads replace the same file.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <thread>

#include "base/env.h"
#include "base/file_util.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

using test::FaultEnv;
using test::FsOp;

size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(FileWritesTest, AFailedCallKeepsTheOldFileAndLeavesNoTemporary) {
  struct Case {
    const char* writer;
    FsOp op;
    int nth;
  };
  const Case cases[] = {
      {"write", FsOp::kOpen, 1},     {"write", FsOp::kWrite, 1},   {"write", FsOp::kSyncData, 1},
      {"write", FsOp::kClose, 1},    {"write", FsOp::kRename, 1},  {"copy", FsOp::kOpen, 1},
      {"copy", FsOp::kOpen, 2},      {"copy", FsOp::kRead, 1},     {"copy", FsOp::kWrite, 1},
      {"copy", FsOp::kChangeMode, 1}, {"copy", FsOp::kSyncData, 1}, {"copy", FsOp::kRename, 1},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string target = dir.Write("target", "old");
    std::string source = dir.Write("source", "new content");
    FaultEnv env;
    ScopedEnvOverride use(&env);
    env.FailNth(c.op, c.nth);
    bool written = std::string(c.writer) == "write" ? WriteFileAtomic(target, "new content")
                                                    : CopyFileOver(source, target);
    std::string failed = std::string(c.writer) + " with failing " + test::Describe({c.op, "", ""}) +
                         " #" + std::to_string(c.nth);
    EXPECT_FALSE(written) << failed;
    EXPECT_EQ(dir.Read("target"), "old") << failed;
    EXPECT_EQ(EntriesIn(dir.path()), 2u) << failed;
  }
}

// A file written through the Env and never flushed, as a download leaves it.
void WriteUnflushed(const std::string& path, const std::string& content) {
  Env* env = Env::Default();
  int fd = env->Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  env->Write(fd, content.data(), content.size());
  env->Close(fd);
}

TEST(FileWritesTest, APowerCutAtAnyStepLeavesTheOldOrTheNewFile) {
  auto old = [](const std::string& folder) { WriteFileAtomic(folder + "/f", "old"); };
  auto nothing = [](const std::string&) {};
  const test::PowerCutCase cases[] = {
      {.name = "durable write over a file",
       .file = "f",
       .prepare = old,
       .write = [](const std::string& d) { WriteFileAtomic(d + "/f", "new content"); }},
      {.name = "durable write of a new file",
       .file = "f",
       .prepare = nothing,
       .write = [](const std::string& d) { WriteFileAtomic(d + "/f", "new content"); }},
      {.name = "write that is not durable",
       .file = "f",
       .prepare = old,
       .write = [](const std::string& d) { WriteFileAtomic(d + "/f", "new content", false); },
       .durable = false},
      // The second write's folder flush makes the first one's rename durable as well.
      {.name = "write that is not durable, then a durable one beside it",
       .file = "f",
       .prepare = old,
       .write =
           [](const std::string& d) {
             WriteFileAtomic(d + "/f", "new content", false);
             WriteFileAtomic(d + "/g", "other");
           },
       .durable = false},
      {.name = "copy over a file",
       .file = "f",
       .prepare =
           [](const std::string& d) {
             WriteFileAtomic(d + "/f", "old");
             WriteFileAtomic(d + "/source", "new content");
           },
       .write = [](const std::string& d) { CopyFileOver(d + "/source", d + "/f"); }},
      {.name = "move of a file never flushed over a file",
       .file = "f",
       .prepare = old,
       .write =
           [](const std::string& d) {
             WriteUnflushed(d + "/downloaded", "new content");
             MoveFileOver(d + "/downloaded", d + "/f");
           }},
  };
  for (const auto& c : cases) {
    for (const auto& torn : test::FindTornStates(c)) ADD_FAILURE() << c.name << ": " << torn;
  }
}

// Tests run as root, where opening a read-only file for writing passes; the Env refuses
// it here as it would for the player.
TEST(FileWritesTest, CopyOverTakesAReadOnlySourceAsAnOrdinaryUser) {
  test::TempDir dir;
  std::string source = dir.Write("launcher.new", "new launcher");
  std::filesystem::permissions(source, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
  std::string target = dir.Write("launcher", "old launcher");
  FaultEnv env;
  env.RefuseWritesToReadOnlyFiles();
  ScopedEnvOverride use(&env);
  EXPECT_TRUE(CopyFileOver(source, target));
  EXPECT_EQ(dir.Read("launcher"), "new launcher");
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
}

// The second thread's whole replacement runs while the first holds its temporary open.
TEST(FileWritesTest, TwoThreadsReplacingOneFileDoNotShareATemporary) {
  test::TempDir dir;
  std::string target = dir.Write("target", "old");
  FaultEnv env;
  ScopedEnvOverride use(&env);
  bool interleaved = false, secondWritten = false;
  env.SetAfterCall([&](const test::FsCall& call) {
    if (call.op != FsOp::kOpen || interleaved) return;
    interleaved = true;
    std::thread([&] { secondWritten = WriteFileAtomic(target, "the second, longer"); }).join();
  });
  EXPECT_TRUE(WriteFileAtomic(target, "first"));
  EXPECT_TRUE(secondWritten);
  EXPECT_EQ(dir.Read("target"), "first");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

}  // namespace
}  // namespace vht
