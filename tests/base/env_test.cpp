// The file-system Env and the fault-injecting one the power-cut tests rely on: its model
// of what a power cut leaves, and its planned failures.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "base/env.h"
#include "base/file_util.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

using test::FaultEnv;
using test::FsOp;

// Writes `content` to `path` through `env`; syncs the data when `sync`.
void WriteThrough(Env* env, const std::string& path, const std::string& content, bool sync) {
  // O_TRUNC makes this a whole overwrite, so "new" replaces all of "old". The ASSERTs leave only
  // this helper on failure; the calling case still goes on to its checks.
  int fd = env->Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(env->Write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  if (sync) {
    ASSERT_TRUE(env->SyncData(fd));
  }
  ASSERT_TRUE(env->Close(fd));
}

// Writes `content` into `path` at `offset` through `env`; syncs the data when `sync`.
void WriteAtThrough(Env* env, const std::string& path, off_t offset, const std::string& content, bool sync) {
  // O_RDWR without O_CREAT needs an existing file. The cases call this only on "f", which each
  // case writes before acting.
  int fd = env->Open(path, O_RDWR, 0);
  ASSERT_GE(fd, 0);
  // At offset 1, "LD" turns "old" into "oLD" once synced. An empty content, as the truncate case
  // uses, writes nothing and serves only to reach SyncData.
  ASSERT_EQ(env->WriteAt(fd, content.data(), content.size(), offset), static_cast<ssize_t>(content.size()));
  if (sync) {
    ASSERT_TRUE(env->SyncData(fd));
  }
  ASSERT_TRUE(env->Close(fd));
}

// ScopedEnvOverride swaps what Env::Default() returns for its own scope and gives back the earlier
// Env when it ends.
TEST(EnvTest, OverrideLastsForItsScope) {
  Env* real = Env::Default();
  FaultEnv fault;
  {
    ScopedEnvOverride use(&fault);
    EXPECT_EQ(Env::Default(), &fault);
  }
  EXPECT_EQ(Env::Default(), real);
}

// Each row: what happens after an old, durable "f" exists, and what the folder shows
// after the power cut.
TEST(FaultEnvTest, PowerCutKeepsOnlyWhatWasSynced) {
  // act runs against the FaultEnv; f and g give the expected survivors, where "" means the name
  // survived with no data.
  struct Case {
    const char* name;
    std::function<void(Env*, const test::TempDir&)> act;
    const char* f;  // content of "f" after the cut; nullptr: no file
    const char* g;  // likewise for "g"
  };
  const Case cases[] = {
      {"unsynced overwrite", [](Env* e, auto& d) { WriteThrough(e, d / "f", "new", false); },
       "old", nullptr},
      {"synced overwrite", [](Env* e, auto& d) { WriteThrough(e, d / "f", "new", true); },
       "new", nullptr},
      {"new file, folder not synced",
       [](Env* e, auto& d) { WriteThrough(e, d / "g", "new", true); }, "old", nullptr},
      {"new file synced, folder synced",
       [](Env* e, auto& d) {
         WriteThrough(e, d / "g", "new", true);
         e->SyncDirectory(d.path());
       },
       "old", "new"},
      {"new file not synced, folder synced",
       [](Env* e, auto& d) {
         // The folder sync makes the name "g" durable, but its data never was, so the cut leaves
         // an empty "g" rather than no file.
         WriteThrough(e, d / "g", "new", false);
         e->SyncDirectory(d.path());
       },
       "old", ""},
      {"rename, folder not synced",
       [](Env* e, auto& d) {
         WriteThrough(e, d / "g", "new", true);
         e->Rename(d / "g", d / "f");
       },
       "old", nullptr},
      {"rename, folder synced",
       [](Env* e, auto& d) {
         WriteThrough(e, d / "g", "new", true);
         e->Rename(d / "g", d / "f");
         e->SyncDirectory(d.path());
       },
       "new", nullptr},
      {"rename of unsynced data, folder synced",
       [](Env* e, auto& d) {
         // The rename is made durable, so "f" now names the new file; its data was never synced,
         // so "f" comes back empty and the old content is gone.
         WriteThrough(e, d / "g", "new", false);
         e->Rename(d / "g", d / "f");
         e->SyncDirectory(d.path());
       },
       "", nullptr},
      {"write at an offset, not synced", [](Env* e, auto& d) { WriteAtThrough(e, d / "f", 1, "LD", false); },
       "old", nullptr},
      {"write at an offset, synced", [](Env* e, auto& d) { WriteAtThrough(e, d / "f", 1, "LD", true); }, "oLD",
       nullptr},
      {"truncate, not synced", [](Env* e, auto& d) { e->Truncate(d / "f", 1); }, "old", nullptr},
      {"truncate, then synced",
       [](Env* e, auto& d) {
         // Truncate alone is not durable. The zero-length positioned write only opens "f" and
         // syncs its data, after which the cut keeps the first byte "o".
         e->Truncate(d / "f", 1);
         WriteAtThrough(e, d / "f", 1, "", true);
       },
       "o", nullptr},
      {"unlink, folder not synced", [](Env* e, auto& d) { e->Unlink(d / "f"); }, "old", nullptr},
      {"unlink, folder synced",
       [](Env* e, auto& d) {
         e->Unlink(d / "f");
         e->SyncDirectory(d.path());
       },
       nullptr, nullptr},
  };
  // Each case gets a fresh folder whose "f" is written outside the FaultEnv, so "old" counts as
  // durable. DropUnsyncedData then plays the power cut on top of it.
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.Write("f", "old");
    FaultEnv env;
    c.act(&env, dir);
    env.DropUnsyncedData();
    auto shows = [&](const char* name, const char* expected) {
      bool exists = std::filesystem::exists(dir / name);
      EXPECT_EQ(exists, expected != nullptr) << c.name << ": " << name;
      // Contents are compared only when both sides agree the file exists; an existence mismatch
      // has already failed above.
      if (exists && expected != nullptr) {
        EXPECT_EQ(dir.Read(name), expected) << c.name;
      }
    };
    shows("f", c.f);
    shows("g", c.g);
  }
}

// Positioned reads and writes leave the file position alone; a seek reports it.
TEST(EnvTest, PositionedCallsLeaveTheFilePositionAlone) {
  test::TempDir dir;
  dir.Write("f", "abcdef");
  Env* env = Env::Default();
  int fd = env->Open(dir / "f", O_RDWR, 0);
  ASSERT_GE(fd, 0);
  char two[2] = {};
  // Reading two bytes at offset 3 of "abcdef" gives "de". Writing "XY" at offset 6 grows the file
  // to 8 bytes, yet SEEK_CUR still reports 0. A read at offset 8, the end, returns 0 bytes.
  EXPECT_EQ(env->ReadAt(fd, two, 2, 3), 2);
  EXPECT_EQ(std::string(two, 2), "de");
  EXPECT_EQ(env->WriteAt(fd, "XY", 2, 6), 2);
  EXPECT_EQ(env->Seek(fd, 0, SEEK_CUR), 0);
  EXPECT_EQ(env->Seek(fd, 0, SEEK_END), 8);
  EXPECT_EQ(env->ReadAt(fd, two, 2, 8), 0);
  EXPECT_TRUE(env->Close(fd));
  EXPECT_EQ(dir.Read("f"), "abcdefXY");
  EXPECT_TRUE(env->Truncate(dir / "f", 3));
  EXPECT_EQ(dir.Read("f"), "abc");
  // Truncating a missing path fails and leaves errno at ENOENT.
  EXPECT_FALSE(env->Truncate(dir / "missing", 0));
  EXPECT_EQ(errno, ENOENT);
}

TEST(FaultEnvTest, FailsTheNthCallOfAnOperationOnce) {
  test::TempDir dir;
  FaultEnv env;
  // Only the second write fails, with ENOSPC; the third succeeds again, so the file holds "ac" and
  // the fault happens once.
  env.FailNth(FsOp::kWrite, 2, ENOSPC);
  int fd = env.Open(dir / "f", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(env.Write(fd, "a", 1), 1);
  EXPECT_EQ(env.Write(fd, "b", 1), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(env.Write(fd, "c", 1), 1);
  EXPECT_TRUE(env.Close(fd));
  EXPECT_EQ(dir.Read("f"), "ac");
}

TEST(FaultEnvTest, AfterThePowerCutEveryCallFailsButDescriptorsAreReleased) {
  test::TempDir dir;
  FaultEnv env;
  int fd = env.Open(dir / "f", O_WRONLY | O_CREAT, 0644);
  // Once the planned cut is reached, the first write still passes, but the second and every later
  // call fail.
  env.CutPowerAt(2);
  EXPECT_EQ(env.Write(fd, "a", 1), 1);
  EXPECT_EQ(env.Write(fd, "b", 1), -1);
  EXPECT_FALSE(env.Close(fd));
  // F_GETFD returns -1 on a closed descriptor, which shows Close released it even though it
  // reported failure.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor stays open";
  EXPECT_FALSE(env.Rename(dir / "f", dir / "g"));
  // The five calls made through env, the open before the cut and the failed ones included, all
  // appear in the log.
  EXPECT_EQ(env.Log().size(), 5u);
}

TEST(FaultEnvTest, RefusesWritesToReadOnlyFilesLikeAnOrdinaryUser) {
  test::TempDir dir;
  std::string path = dir.Write("f", "x");
  // With only the owner-read bit set, RefuseWritesToReadOnlyFiles makes a write open fail with
  // EACCES. A read-only open of the same file still succeeds.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  FaultEnv env;
  env.RefuseWritesToReadOnlyFiles();
  EXPECT_EQ(env.Open(path, O_WRONLY, 0), -1);
  EXPECT_EQ(errno, EACCES);
  int fd = env.Open(path, O_RDONLY, 0);
  EXPECT_GE(fd, 0);
  env.Close(fd);
}

}  // namespace
}  // namespace vht
