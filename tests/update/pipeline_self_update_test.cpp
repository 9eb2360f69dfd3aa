// The launcher updating itself end to end: the launcher stage fetches a launcher
// release whose executable differs into update/, asks the player to restart, and the
// real launcher binary, copied to launcher_temp and started in the replace mode, waits
// for the run to end, puts the new executable in place, promotes the launcher's map and
// — when the player agreed to restart now — starts it. Declined, the same happens when the run exits, without the
// relaunch. All in a temporary folder, with the pipeline in a process of its own
// (pipeline_run) so that the replacer has a caller to wait for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/file_util.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "servers/child_process.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"
#include "update/version_map.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

// The new launcher records that it was started: "<its path>.relaunched".
constexpr char kNewLauncher[] = "#!/bin/sh\necho started > \"$0.relaunched\"\n";

struct AnswerCase {
  const char* name;
  std::vector<std::string> extra;  // pipeline_run's arguments after the folder
  int exitCode;
  bool relaunched;
};

class PipelineSelfUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    buildDir = build;
    work.Write("launcher release/" + std::string(kLauncherExecutable), kNewLauncher);
    ASSERT_TRUE(published.Publish(1, {}, 2, &error, ReleaseSource{work / "launcher release", "1.0.1", {}})) << error;
  }

  test::TempDir work;
  test::NginxServer nginx;
  test::PublishedGame published{nginx, work.path()};
  std::string buildDir;
};

TEST_F(PipelineSelfUpdateTest, ANewLauncherReplacesTheRunningOneAndIsStartedWhenThePlayerAgrees) {
  const AnswerCase cases[] = {
      {"restart now", {"--yes"}, 3, true},
      {"later", {}, 0, false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = work / c.name;
    const std::string launcher = JoinPath(home, kLauncherExecutable);
    CreateDirectoryTree(home);
    ASSERT_TRUE(CopyFileOver(buildDir + "/bin/launcher", launcher, 0755));
    ASSERT_TRUE(WriteLauncherVersionMap(home, "1.0.0"));
    test::WriteLauncherFolder(home, published.GateUrl(), home + "/game");

    std::vector<std::string> argv = {buildDir + "/tests/pipeline_run", home};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    const int code = test::WaitProgram(test::SpawnProgram(argv, work / "out.txt", work / "err.txt"));
    const std::string errors = work.Read("err.txt");
    EXPECT_EQ(code, c.exitCode) << errors;
    EXPECT_NE(errors.find("asked: STRING_UPDATE_NOTICE STRING_UPDATE_LAUNCHER"), std::string::npos) << errors;
    // The replacer has waited for the run to end, installed the launcher and gone; only
    // then does the launcher's map name the new release.
    EXPECT_TRUE(test::WaitUntil([&] {
      std::string now;
      return ReadWholeFile(launcher, &now) && now == kNewLauncher && !FileExists(JoinPath(home, kReplacerExecutable));
    })) << errors;
    EXPECT_EQ(ReadMapVersion(JoinPath(home, kLauncherMapFile), ""), "1.0.1");
    EXPECT_FALSE(FileExists(JoinPath(home, kTempLauncherMapFile)));
    EXPECT_FALSE(FileExists(JoinPath(home, "update/launcher")));
    struct stat info {};
    ASSERT_EQ(::stat(launcher.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    if (c.relaunched) {
      EXPECT_TRUE(test::WaitUntil([&] { return FileExists(launcher + ".relaunched"); }));
    } else {
      EXPECT_FALSE(FileExists(launcher + ".relaunched"));
      // Declined, the game stage still ran: the launcher update never blocks the game.
      EXPECT_EQ(test::DifferencesFromRelease(home + "/game", published.ReleaseFolder(1),
                                             published.Served(kGameMapFile)),
                "");
    }
  }
}

}  // namespace
}  // namespace vht
