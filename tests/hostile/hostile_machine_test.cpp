// vhtctl update on a hostile machine: the disk under the launcher and game folders fills
// up during the download, the game folder's disk fills up while the update is applied,
// a game file cannot be replaced, the update folder cannot be written, and the launcher
// folder is moved while the launcher rests in the idle state. Each run ends with a text
// the player can act on, leaves every installed file whole (of the old or the new
// release), writes nothing outside its folders, and the next run after the cause is
// gone completes. Needs root for mounts and immutable files; skips with the reason
// otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "hostile_run.h"
#include "servers/fault_server.h"
#include "support/random_bytes.h"

namespace vht {
namespace {

using test::GameRelease;

const GameRelease kRelease1 = {"1_0_1",
                               {{"TARN.exe", test::PseudoRandomBytes(1024, 1)},
                                {"data/level.bin", test::PseudoRandomBytes(2 << 20, 2)}}};
const GameRelease kRelease2 = {"1_0_2",
                               {{"TARN.exe", test::PseudoRandomBytes(1024, 1) + "release 2"},
                                {"data/level.bin", test::PseudoRandomBytes(2 << 20, 3)}}};

class HostileMachineTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "mounts and immutable files need root";
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    sandbox.WriteSettings(server.Url("ok"));
  }
  void TearDown() override {
    for (const std::string& path : immutable_) SetImmutable(path, false);
    for (const std::string& path : mounts_) ::umount2(path.c_str(), MNT_DETACH);
  }

  void Serve(const GameRelease& release, const std::vector<GameRelease>& earlier = {}) {
    ASSERT_EQ(test::PublishGame(sandbox, served, server.Url("ok"), release, earlier), "");
  }
  // A tmpfs of `size` ("3m") below the sandbox; false when mounting is not permitted.
  bool MountSmallDisk(const std::string& relative, const std::string& size) {
    const std::string path = sandbox / relative;
    CreateDirectoryTree(path);
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      skipReason_ = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
      return false;
    }
    mounts_.push_back(path);
    return true;
  }
  void GrowDisk(const std::string& relative) {
    ASSERT_EQ(::mount(nullptr, (sandbox / relative).c_str(), nullptr, MS_REMOUNT, "size=64m"), 0)
        << std::strerror(errno);
  }
  // Sets or clears the immutable flag, which even root cannot write through; false
  // when the file system does not keep it.
  bool SetImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) ::close(fd);
    if (ok && on) immutable_.push_back(path);
    if (!ok) skipReason_ = "the file system keeps no immutable flag: " + std::string(std::strerror(errno));
    return ok;
  }

  void ExpectFailedCleanly(const std::string& name, const test::HostileOutcome& outcome,
                           const std::string& detail, const std::vector<test::ReleaseFiles>& allowed,
                           const std::string& message = test::kUpdateErrorText) {
    test::ExpectCleanFailure(sandbox, name, outcome, detail, allowed, message);
  }
  // The run after the cause is gone installs `release` in full.
  void ExpectCompletes(const std::string& name, const GameRelease& release) {
    test::ExpectInstalled(sandbox, name + ", run after the cause is gone", sandbox.Update(), release.files);
  }
  void Install(const GameRelease& release) {
    Serve(release);
    ASSERT_EQ(sandbox.Update().exitCode, 0) << sandbox.ErrorsSoFar();
  }

  test::HostileSandbox sandbox;
  const std::string served = sandbox.Private("served");
  test::FaultServer server{served};
  std::string skipReason_;
  std::vector<std::string> mounts_;
  std::vector<std::string> immutable_;
};

TEST_F(HostileMachineTest, DiskFillsUpDuringTheDownload) {
  // Room for the launcher's own files, not for the 2 MiB game file.
  if (!MountSmallDisk("disk", "1m")) GTEST_SKIP() << skipReason_;
  sandbox.UseFolders("disk/launcher", "disk/game");
  sandbox.WriteSettings(server.Url("ok"));
  Serve(kRelease1);
  // The box says the disk is full, where, and how much the download needs.
  const test::HostileOutcome outcome = sandbox.Update();
  ExpectFailedCleanly("DiskFillsUpDuringTheDownload", outcome, "data/level.bin", {kRelease1.files},
                      "is full: the update needs 2.00M there and only ");
  EXPECT_NE(outcome.box.find("The disk holding " + sandbox / "disk/launcher"), std::string::npos) << outcome.box;
  GrowDisk("disk");
  ExpectCompletes("DiskFillsUpDuringTheDownload", kRelease1);
}

TEST_F(HostileMachineTest, GameDiskFillsUpWhileTheUpdateIsApplied) {
  Install(kRelease1);
  // The game's disk has room for one new file beside the old ones, not for two.
  const std::string game = sandbox.game();
  if (!MountSmallDisk("disk", "3m")) GTEST_SKIP() << skipReason_;
  CreateDirectoryTree(sandbox / "disk/game/data");
  ASSERT_TRUE(CopyFileOver(JoinPath(game, "TARN.exe"), sandbox / "disk/game/TARN.exe"));
  ASSERT_TRUE(CopyFileOver(JoinPath(game, "data/level.bin"), sandbox / "disk/game/data/level.bin"));
  ASSERT_TRUE(CopyFileOver(JoinPath(game, "version_map.txt"), sandbox / "disk/game/version_map.txt"));
  sandbox.UseFolders("launcher", "disk/game");
  Serve(kRelease2, {kRelease1});
  const test::HostileOutcome outcome = sandbox.Update();
  ExpectFailedCleanly("GameDiskFillsUpWhileTheUpdateIsApplied", outcome, "", {kRelease1.files, kRelease2.files},
                      "is full: the update needs ");
  EXPECT_NE(outcome.box.find("The disk holding " + sandbox / "disk/game"), std::string::npos) << outcome.box;
  GrowDisk("disk");
  ExpectCompletes("GameDiskFillsUpWhileTheUpdateIsApplied", kRelease2);
}

TEST_F(HostileMachineTest, AGameFileThatCannotBeReplaced) {
  Install(kRelease1);
  Serve(kRelease2, {kRelease1});
  if (!SetImmutable(JoinPath(sandbox.game(), "data/level.bin"), true)) GTEST_SKIP() << skipReason_;
  ExpectFailedCleanly("AGameFileThatCannotBeReplaced", sandbox.Update(), "",
                      {kRelease1.files, kRelease2.files});
  SetImmutable(JoinPath(sandbox.game(), "data/level.bin"), false);
  ExpectCompletes("AGameFileThatCannotBeReplaced", kRelease2);
}

TEST_F(HostileMachineTest, AnUpdateFolderThatCannotBeWritten) {
  Install(kRelease1);
  Serve(kRelease2, {kRelease1});
  const std::string update = JoinPath(sandbox.home(), "update");
  CreateDirectoryTree(update);
  if (!SetImmutable(update, true)) GTEST_SKIP() << skipReason_;
  ExpectFailedCleanly("AnUpdateFolderThatCannotBeWritten", sandbox.Update(), "", {kRelease1.files});
  SetImmutable(update, false);
  ExpectCompletes("AnUpdateFolderThatCannotBeWritten", kRelease2);
}

TEST_F(HostileMachineTest, TheLauncherFolderMovedWhileTheLauncherRests) {
  Serve(kRelease1);
  const std::string moved = sandbox / "moved launcher";
  sandbox.AllowWrites(moved);
  const test::HostileOutcome resting = sandbox.Update({"--rest", "4"}, [&] {
    for (int i = 0; i < 600 && sandbox.ErrorsSoFar().find("resting in the idle state") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(::rename(sandbox.home().c_str(), moved.c_str()), 0);
  });
  test::Report("TheLauncherFolderMovedWhileTheLauncherRests", resting);
  EXPECT_EQ(resting.exitCode, 0) << resting.errors;
  // The folder went, and nothing made it again at the old place.
  EXPECT_EQ(resting.outsideChanges,
            (std::vector<std::string>{"created " + moved, "removed " + sandbox.home()}));
  sandbox.UseFolders("moved launcher", "game folder");
  Serve(kRelease2, {kRelease1});
  ExpectCompletes("TheLauncherFolderMovedWhileTheLauncherRests", kRelease2);
}

}  // namespace
}  // namespace vht
