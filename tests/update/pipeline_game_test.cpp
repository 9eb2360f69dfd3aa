// Entering the game end to end: a game stage started to play installs the stand-in game
// into a folder whose path has a space and starts it there with the game's exact
// argument vector (the platform tail only from version 10077 on); while it runs, the
// next start is refused with the maximum-instance notice, and once it has exited the
// game starts again.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "launcher_run.h"
#include "platform/process.h"
#include "served_release.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

struct VersionCase {
  const char* version;
  std::vector<std::string> tail;  // after the executable and the map's digest
};

class PipelineGameTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(dir / "run");
    ::setenv("VHT_GAME_RECORD", record.c_str(), 1);
    ::setenv("VHT_GAME_EXIT_AFTER_MS", "60000", 1);  // a game the test loses ends anyway
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    ASSERT_TRUE(ReadWholeFile(test::StandInGamePath(), &standIn));
  }

  // Plays: the game stage rests in the idle state and the stand-in game records its
  // start. Returns the record's pid, 0 when it did not start.
  int64_t Play(test::LauncherRun& run) {
    RemoveFile(record);
    EXPECT_EQ(run.RunGameStage(true), StateType::kEnterGame) << run.ErrorLine();
    Json::Value args;
    if (!test::WaitForStandInRecord(record, &args)) return 0;
    started = args;
    return args["pid"].asInt64();
  }

  static void EndGame(int64_t pid) {
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(platform::WaitForProcessExit(pid, 10000));
  }

  test::TempDir dir;
  test::NginxServer nginx;
  const std::string record = dir / "game record.json";
  std::string standIn;
  Json::Value started;
};

TEST_F(PipelineGameTest, TheGameStartsWithItsArgumentVectorAndIsRefusedWhileItRuns) {
  const VersionCase cases[] = {
      {"10076_1_2", {}},
      {"10077_1_2", {"win", "0|1"}},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string home = dir / (std::string("launcher ") + c.version);
    const std::string game = home + "/game folder";
    test::ServeGameRelease(nginx, {{"TARN.exe", standIn}}, c.version);
    test::WriteLauncherFolder(home, test::GateUrl(nginx), game);
    test::RecordingPrompter prompter;
    test::LauncherRun run(home, &prompter);

    const int64_t pid = Play(run);
    ASSERT_GT(pid, 0);
    std::string digest;
    ASSERT_TRUE(Md5OfFile(game + "/" + kGameMapFile, &digest, nullptr));
    Json::Value expected(Json::arrayValue);
    expected.append(game + "/TARN.exe");
    expected.append(digest);
    for (const std::string& word : c.tail) expected.append(word);
    EXPECT_EQ(started["argv"], expected) << started.toStyledString();
    EXPECT_EQ(started["workingDirectory"].asString(), game);

    // The game holds its instance: the next start is refused and starts nothing.
    RemoveFile(record);
    EXPECT_EQ(run.RunGameStage(true), StateType::kEnterGame);
    ASSERT_TRUE(prompter.WaitForQuestions(1));
    EXPECT_EQ(prompter.Asked()[0], (test::AskedQuestion{"STRING_ERROR_NOTICE", "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE",
                                                        "", "", "STRING_CONFIRM"}));
    EXPECT_FALSE(FileExists(record));

    EndGame(pid);
    const int64_t again = Play(run);
    EXPECT_GT(again, 0);
    EXPECT_NE(again, pid);
    if (again > 0) EndGame(again);
    EXPECT_EQ(prompter.Asked().size(), 1u);
  }
}

}  // namespace
}  // namespace vht
