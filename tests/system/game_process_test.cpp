// Starting the game: the argument vector by game version, platform and digest; which
// program runs a Windows or a native build; the argument vector and working folder the
// stand-in game records when started from a folder with spaces; and the running-game
// probe while it holds its instance lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/file_util.h"
#include "base/json_util.h"
#include "platform/process.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"
#include "system/game_process.h"

namespace vht::system {
namespace {

using Arguments = std::vector<std::string>;

TEST(GameArgumentsTest, TheTailFollowsTheGameVersion) {
  const std::string digest = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string version;
    std::string firstArgument;
    std::string platform;
    Arguments expected;
  };
  const Case cases[] = {
      // A map without a version: split only when there is one, so the tail follows.
      {"", digest, "win", {digest, "win", "0|1"}},
      {"", "", "mac", {"empty", "mac", "0|1"}},
      {"10076_1_2", digest, "win", {digest}},
      {"10077_1_2", digest, "win", {digest, "win", "0|1"}},
      {"1020304_7_5", digest, "win", {digest, "win", "0|1"}},
      {"10077_1", digest, "win", {digest}},
      {"10077_1_2_3", digest, "win", {digest}},
      {"10077_1_2", digest, "mac", {digest, "mac", "0|1"}},
      {"10077_1_2", "", "win", {"empty", "win", "0|1"}},
      {"10076_1_2", "", "win", {"empty"}},
      // A first part that is not a decimal number counts as an older build.
      {"x10077_1_2", digest, "win", {digest}},
      {"10077x_1_2", digest, "win", {digest}},
      {"_1_2", digest, "win", {digest}},
      {"99999999999999999999999_1_2", digest, "win", {digest, "win", "0|1"}},
  };
  for (const Case& c : cases) {
    GameLaunch launch;
    launch.localGameVersion = c.version;
    launch.firstArgument = c.firstArgument;
    launch.platformWord = c.platform;
    EXPECT_EQ(GameArguments(launch), c.expected) << c.version << " / " << c.platform;
  }
  EXPECT_EQ(GameExecutablePath("/games/My Varnholt"), "/games/My Varnholt/TARN.exe");
  EXPECT_EQ(GameExecutablePath("/games/My Varnholt/"), "/games/My Varnholt/TARN.exe");
}

class GameStartTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    ::setenv("OUT", (dir / "ran.txt").c_str(), 1);
  }
  void TearDown() override { ::unsetenv("OUT"); }

  // A shell script that writes its name, working folder and arguments to $OUT.
  std::string Script(const std::string& relative, const std::string& name) {
    std::string path = dir.Write(relative, "#!/bin/sh\nprintf '%s\\n' " + name +
                                               " \"$PWD\" \"$@\" > \"$OUT\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // What the started program wrote, once it has exited.
  std::string Ran(const GameStartResult& result) {
    if (result.pid <= 0 || !platform::WaitForProcessExit(result.pid, 10000)) return "";
    return FileExists(dir / "ran.txt") ? dir.Read("ran.txt") : "";
  }

  test::TempDir dir;
};

TEST_F(GameStartTest, WindowsBuildsNeedTheRunnerAndNativeBuildsRunDirectly) {
  std::string runner = Script("bin/runner", "runner");
  std::string folder = dir / "Varnholt Games/game";
  std::string exe = folder + "/TARN.exe";
  struct Case {
    const char* name;
    bool windowsBuild;
    std::string runner;
    int32_t code;
    std::string ran;  // what $OUT holds afterwards
  };
  const Case cases[] = {
      {"windows build, no runner", true, "", kGameNeedsRunner, ""},
      {"windows build, runner", true, runner, kGameStarted,
       "runner\n" + folder + "\n" + exe + "\nfeed\nwin\n0|1\n"},
      {"native build, runner set", false, runner, kGameStarted, "native\n" + folder + "\nfeed\nwin\n0|1\n"},
      {"native build, no runner", false, "", kGameStarted, "native\n" + folder + "\nfeed\nwin\n0|1\n"},
      {"windows build, missing runner", true, dir / "bin/missing", kGameStartFailed, ""},
  };
  for (const Case& c : cases) {
    RemoveFile(dir / "ran.txt");
    if (c.windowsBuild) {
      dir.Write("Varnholt Games/game/TARN.exe", std::string("MZ\x90\0\3\0", 6));
    } else {
      Script("Varnholt Games/game/TARN.exe", "native");
    }
    GameLaunch launch{folder, "feed", "10077_1_2", "win", 0, c.runner};
    GameStartResult result = StartGame(launch);
    EXPECT_EQ(result.code, c.code) << c.name << ": " << result.text;
    EXPECT_EQ(Ran(result), c.ran) << c.name;
    EXPECT_EQ(result.code == kGameStarted, result.text.empty()) << c.name << ": " << result.text;
  }
  GameLaunch windowsBuild{folder, "feed", "", "win", 0, ""};
  dir.Write("Varnholt Games/game/TARN.exe", "MZ");
  EXPECT_NE(StartGame(windowsBuild).text.find("\"WindowsRunner\" in save/setting.json"),
            std::string::npos);
  windowsBuild.windowsRunner = dir / "bin/missing";
  EXPECT_NE(StartGame(windowsBuild).text.find("through " + (dir / "bin/missing")), std::string::npos);
}

// Downloads and patches write the game's files without execute bits.
TEST_F(GameStartTest, ANativeBuildInstalledWithoutExecuteBitsStillStarts) {
  const std::string exe = Script("game/TARN.exe", "native");
  ASSERT_EQ(::chmod(exe.c_str(), 0640), 0);
  GameStartResult result = StartGame({dir / "game", "feed", "", "win", 0, ""});
  ASSERT_EQ(result.code, kGameStarted) << result.text;
  // No version known: the platform tail follows the first argument.
  EXPECT_EQ(Ran(result), "native\n" + (dir / "game") + "\nfeed\nwin\n0|1\n");
  struct stat info {};
  ASSERT_EQ(::stat(exe.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST_F(GameStartTest, OnlySlotZeroAndAnExistingExecutableStart) {
  Script("game/TARN.exe", "native");
  GameStartResult otherSlot = StartGame({dir / "game", "feed", "", "win", 1, ""});
  EXPECT_EQ(otherSlot.code, kGameSlotUnused);
  EXPECT_EQ(otherSlot.pid, -1);
  EXPECT_FALSE(FileExists(dir / "ran.txt"));
  GameStartResult missing = StartGame({dir / "nowhere", "feed", "", "win", 0, ""});
  EXPECT_EQ(missing.code, kGameStartFailed);
  EXPECT_NE(missing.text.find(dir / "nowhere/TARN.exe"), std::string::npos) << missing.text;
}

TEST_F(GameStartTest, TheStandInRecordsItsArgumentsFromAFolderWithSpacesAndHoldsTheSlotUntilItEnds) {
  std::string folder = dir / "My Games/Varnholt Online";
  test::InstallStandInGame(folder);
  std::vector<int32_t> free;
  EXPECT_EQ(CollectFreeGameSlots(&free), 0);
  EXPECT_EQ(free, std::vector<int32_t>{0});
  EXPECT_FALSE(IsGameRunning());

  GameLaunch launch{folder, "0123456789abcdef0123456789abcdef", "10077_1_2", "win", 0, ""};
  GameStartResult result = StartGame(launch);
  ASSERT_EQ(result.code, kGameStarted) << result.text;
  Json::Value record;
  ASSERT_TRUE(test::WaitForStandInRecord(folder + "/TARN.args.json", &record));
  Json::Value expected(Json::arrayValue);
  for (const char* a : {"TARN.exe", "0123456789abcdef0123456789abcdef", "win", "0|1"})
    expected.append(a);
  expected[0] = folder + "/TARN.exe";
  EXPECT_EQ(record["argv"], expected) << WriteJson(record);
  EXPECT_EQ(record["workingDirectory"].asString(), folder);
  EXPECT_EQ(record["pid"].asInt64(), result.pid);

  EXPECT_TRUE(IsGameRunning());
  free.clear();
  EXPECT_EQ(CollectFreeGameSlots(&free), 1);
  EXPECT_TRUE(free.empty());
  // Nobody here waits for the game: once it ends it must not stay behind as a zombie.
  ASSERT_EQ(::kill(static_cast<pid_t>(result.pid), SIGTERM), 0);
  std::string entry = "/proc/" + std::to_string(result.pid);
  EXPECT_TRUE(test::WaitUntil([&] { return !DirectoryExists(entry); }));
  EXPECT_FALSE(IsGameRunning());
}

}  // namespace
}  // namespace vht::system
