// The file-system Env and the fault-injecting one the power-cut tests rely on: its model
// of what a power cut leaves, and its planned failures.
#include <gtest/gtest.h>
#include <fcntl.h>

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
  int fd = env->Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(env->Write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  if (sync) {
    ASSERT_TRUE(env->SyncData(fd));
  }
  ASSERT_TRUE(env->Close(fd));
}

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
         WriteThrough(e, d / "g", "new", false);
         e->Rename(d / "g", d / "f");
         e->SyncDirectory(d.path());
       },
       "", nullptr},
      {"unlink, folder not synced", [](Env* e, auto& d) { e->Unlink(d / "f"); }, "old", nullptr},
      {"unlink, folder synced",
       [](Env* e, auto& d) {
         e->Unlink(d / "f");
         e->SyncDirectory(d.path());
       },
       nullptr, nullptr},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    dir.Write("f", "old");
    FaultEnv env;
    c.act(&env, dir);
    env.DropUnsyncedData();
    auto shows = [&](const char* name, const char* expected) {
      bool exists = std::filesystem::exists(dir / name);
      EXPECT_EQ(exists, expected != nullptr) << c.name << ": " << name;
      if (exists && expected != nullptr) {
        EXPECT_EQ(dir.Read(name), expected) << c.name;
      }
    };
    shows("f", c.f);
    shows("g", c.g);
  }
}

TEST(FaultEnvTest, FailsTheNthCallOfAnOperationOnce) {
  test::TempDir dir;
  FaultEnv env;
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
  env.CutPowerAt(2);
  EXPECT_EQ(env.Write(fd, "a", 1), 1);
  EXPECT_EQ(env.Write(fd, "b", 1), -1);
  EXPECT_FALSE(env.Close(fd));
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor stays open";
  EXPECT_FALSE(env.Rename(dir / "f", dir / "g"));
  EXPECT_EQ(env.Log().size(), 5u);
}

TEST(FaultEnvTest, RefusesWritesToReadOnlyFilesLikeAnOrdinaryUser) {
  test::TempDir dir;
  std::string path = dir.Write("f", "x");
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
