// Entering the game end to end: a game stage started to play installs the stand-in game
// into a folder whose path has a space and starts it there with the game's exact
// argument vector (the platform tail only from version 10077 on); while it runs, the
// next start is refused with the maximum-instance notice, and once it has exited the
// game starts again. A game that cannot be started is told to the player and still
// reported as started.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "platform/process.h"
#include "support/update/served_release.h"
#include "servers/fault_server.h"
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

// The launcher report of a game start, once the tracking endpoint has it; null when
// none arrived within 30 s.
Json::Value GameStartReport(const test::FaultServer& tracking) {
  for (int i = 0; i < 3000; ++i) {
    for (const test::RecordedRequest& request : tracking.Requests()) {
      Json::Value doc;
      if (ParseJson(request.body, &doc) && doc["log_type"] == "qbrolepclauncher" && doc["step"] == "pre_install") {
        return doc;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Json::Value();
}

// A Windows build without a runner to start it: the player is told why, and the start
// is reported as the tracking endpoint always hears of it.
TEST_F(PipelineGameTest, AGameThatCannotStartIsToldAndStillReported) {
  test::FaultServer tracking(dir.path());
  std::string error;
  ASSERT_TRUE(tracking.Start(&error)) << error;
  const std::string home = dir / "launcher";
  test::ServeGameRelease(nginx, {{"TARN.exe", "MZ a Windows program"}}, "10077_1_2");
  test::WriteLauncherFolder(home, test::GateUrl(nginx), home + "/game");
  WriteFileAtomic(home + "/save/setting.json", R"({"GateURLs": [")" + test::GateUrl(nginx) +
                                                   R"("], "TrackURL": ")" + tracking.Url("track") +
                                                   R"(json_track?token=0123"})");
  test::RecordingPrompter prompter;
  test::LauncherRun run(home, &prompter);

  ASSERT_EQ(run.RunGameStage(true), StateType::kEnterGame) << run.ErrorLine();
  ASSERT_TRUE(prompter.WaitForQuestions(1));
  EXPECT_EQ(prompter.Asked()[0].title, "STRING_ERROR_NOTICE");
  EXPECT_NE(prompter.Asked()[0].content.find("WindowsRunner"), std::string::npos) << prompter.Asked()[0].content;
  const Json::Value report = GameStartReport(tracking);
  ASSERT_TRUE(report.isObject()) << "no game start report";
  EXPECT_EQ(report["print_info"], "");  // "rungame", emptied for this step
  EXPECT_EQ(report["if_install_play"], "-1");
}

}  // namespace
}  // namespace vht
