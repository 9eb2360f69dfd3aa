// vhtctl update as a user runs it, against a real nginx serving a hand-made release: a
// first install rests in the idle state with the release's bytes, --play starts the
// stand-in game in its folder with the game's arguments, a gate failure ends with the
// error box and its detail line, a launcher update waits for vhtctl's exit and then
// takes the launcher's place, a stop signal during a download keeps the resume records
// for the next run, and bad usage is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "net/resume_record.h"
#include "support/update/served_release.h"
#include "support/random_bytes.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"
#include "vhtctl_fixture.h"

namespace vht {
namespace {

constexpr char kVersion[] = "10080_1_2";

class VhtctlUpdateTest : public test::VhtctlFixture {
 protected:
  void SetUp() override {
    VhtctlFixture::SetUp();
    if (HasFatalFailure()) return;
    MakeLauncherFolder("launcher");
  }

  // A launcher folder whose settings name the gate; vhtctl runs on it from now on.
  void MakeLauncherFolder(const std::string& relative) {
    home = dir / relative;
    dir.Write(relative + "/save/setting.json", R"({"GateURLs": [")" + test::GateUrl(nginx) +
                                                   R"("], "TrackURL": ")" + nginx.HttpUrl() +
                                                   R"(track/json_track"})");
  }

  // vhtctl update on the launcher folder with the game folder given; stderr goes to
  // err.txt.
  pid_t Start(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"update", "--home", home, "--game-path", game};
    args.insert(args.end(), extra.begin(), extra.end());
    return StartVhtctl(args);
  }
  int Run(const std::vector<std::string>& extra) { return test::WaitProgram(Start(extra)); }
  void ExpectInstalled(const test::ReleaseFiles& files) {
    for (const auto& [path, content] : files) {
      EXPECT_EQ(dir.Read("game folder/" + path), content) << path;
    }
  }

  std::string home;
  const std::string game = dir / "game folder";
};

TEST_F(VhtctlUpdateTest, FirstInstallRestsInTheIdleStateWithTheReleasesBytes) {
  const test::ReleaseFiles files = {{"TARN.exe", test::PseudoRandomBytes(70000, 1)},
                                    {"TARN_Data/level 1.bin", test::PseudoRandomBytes(3 << 20, 2)},
                                    {"empty.txt", ""}};
  test::ServeGameRelease(nginx, files, kVersion);
  // Standard error is a file here: --progress asks for the progress line all the same.
  ASSERT_EQ(Run({"--progress"}), 0) << Errors();
  ExpectInstalled(files);
  EXPECT_FALSE(FileExists(dir / "game folder/tmp_version_map.txt"));
  const std::string errors = Errors();
  EXPECT_NE(errors.find("game download"), std::string::npos) << errors;
  EXPECT_NE(errors.find("vhtctl update: the game is current, version 10080_1_2\n"), std::string::npos)
      << errors;
  // The game folder is stored as the install-path dialog stores it.
  Json::Value settings;
  ASSERT_TRUE(ReadJsonFile(dir / "launcher/save/EnvConfig.json", &settings));
  EXPECT_EQ(settings["gamePath"].asString(), game);
}

TEST_F(VhtctlUpdateTest, PlayStartsTheGameInItsFolderWithTheGamesArguments) {
  std::string standIn;
  ASSERT_TRUE(ReadWholeFile(test::StandInGamePath(), &standIn));
  test::ServeGameRelease(nginx, {{"TARN.exe", standIn}}, kVersion);
  const std::string record = dir / "record.json";
  ::setenv("VHT_GAME_RECORD", record.c_str(), 1);
  ::setenv("VHT_GAME_EXIT_AFTER_MS", "20000", 1);
  ASSERT_EQ(Run({"--play"}), 0) << Errors();
  Json::Value args;
  ASSERT_TRUE(test::WaitForStandInRecord(record, &args)) << Errors();
  ::kill(static_cast<pid_t>(args["pid"].asInt64()), SIGTERM);
  std::string mapDigest;
  ASSERT_TRUE(Md5OfFile(dir / "game folder/version_map.txt", &mapDigest, nullptr));
  Json::Value expected(Json::arrayValue);
  for (const std::string& arg : {game + "/TARN.exe", mapDigest, std::string("win"), std::string("0|1")}) {
    expected.append(arg);
  }
  EXPECT_EQ(args["argv"], expected) << args.toStyledString();
  EXPECT_EQ(args["workingDirectory"].asString(), game);
}

struct GateFailureCase {
  const char* name;
  std::vector<std::string> extra;
  std::string box;
};

TEST_F(VhtctlUpdateTest, GateFailureEndsWithTheErrorBoxAndItsDetailLine) {
  const std::string answer = R"({"nothing": 1})";
  nginx.Write("gate/get/urls", answer);
  const std::string detail = "Invalid DlcAddr(" + answer + ")";
  const GateFailureCase cases[] = {
      {"English", {}, "[NOTICE]\n  Update error. Please try again.\n  " + detail + "\n  [Retry] [CANCEL] -> CANCEL\n"},
      {"--yes never retries", {"--yes"}, "  [Retry] [CANCEL] -> CANCEL\n"},
      {"German", {"--lang", "de"}, "[HINWEIS]\n  Fehler beim Aktualisieren. Bitte versuche es erneut.\n  " +
                                      detail + "\n  [Wiederholen] [ABBRECHEN] -> ABBRECHEN\n"},
  };
  for (const GateFailureCase& c : cases) {
    EXPECT_EQ(Run(c.extra), 1) << c.name;
    const std::string errors = Errors();
    EXPECT_NE(errors.find(c.box), std::string::npos) << c.name << "\n" << errors;
    EXPECT_NE(errors.find("vhtctl update: " + detail + "\n"), std::string::npos) << c.name;
    EXPECT_EQ(errors.find("[NOTICE]", errors.find("[NOTICE]") + 1), std::string::npos)
        << c.name << ": one error box\n" << errors;
    RemoveFile(dir / "err.txt");
  }
  EXPECT_FALSE(FileExists(dir / "game folder/version_map.txt"));
}

// A gate nobody listens at: the box says which server could not be reached, in the
// player's language, with the request's detail line below.
TEST_F(VhtctlUpdateTest, AnUnreachableGateIsNamedInTheErrorBox) {
  const std::string gate = "http://127.0.0.1:1/";
  dir.Write("launcher/save/setting.json", R"({"GateURLs": [")" + gate + R"("]})");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "  The server " + gate + " cannot be reached. Check your network connection and try again.\n"
           "  -2\n  Request Failed:Couldn't connect to server " + gate + "(get/urls?key="},
      {{"--lang", "de"}, "  Der Server " + gate + " ist nicht erreichbar."},
  };
  for (const auto& [extra, box] : cases) {
    EXPECT_EQ(Run(extra), 1);
    const std::string errors = Errors();
    EXPECT_NE(errors.find(box), std::string::npos) << errors;
    RemoveFile(dir / "err.txt");
  }
}

struct LauncherUpdateCase {
  const char* folder;
  std::vector<std::string> extra;
  std::string answer;
  bool toldToWait;  // the player agreed to restart, which vhtctl cannot do
};

TEST_F(VhtctlUpdateTest, ANewLauncherTakesTheLaunchersPlaceOnceVhtctlHasExited) {
  std::string launcher;
  ASSERT_TRUE(ReadWholeFile(JoinPath(std::getenv("VHT_BUILD_DIR"), "bin/launcher"), &launcher));
  const std::string newer = launcher + "newer";
  const test::ReleaseFiles files = {{"TARN.exe", "x"}};
  test::ServeGameRelease(nginx, files, kVersion, {{"launcher", newer}});
  const LauncherUpdateCase cases[] = {
      {"declined", {}, "[CONFIRM] [CANCEL] -> CANCEL\n", false},
      {"agreed", {"--yes"}, "[CONFIRM] [CANCEL] -> CONFIRM\n", true},
  };
  for (const LauncherUpdateCase& c : cases) {
    MakeLauncherFolder(c.folder);
    const std::string installed = dir.Write(std::string(c.folder) + "/launcher", launcher);
    ASSERT_EQ(::chmod(installed.c_str(), 0755), 0);
    ASSERT_EQ(Run(c.extra), 0) << c.folder << "\n" << Errors();
    const std::string errors = Errors();
    EXPECT_NE(errors.find("[UPDATE NOTICE]\n  A new version of the Launcher has been downloaded. "
                          "Reset and update?\n  " + c.answer),
              std::string::npos)
        << c.folder << "\n" << errors;
    EXPECT_EQ(errors.find("a new launcher is waiting") != std::string::npos, c.toldToWait) << c.folder;
    // The replacer waits for vhtctl to end, then installs the new launcher and goes.
    EXPECT_TRUE(test::WaitUntil([&] {
      std::string now;
      return ReadWholeFile(installed, &now) && now == newer && !FileExists(home + "/launcher_temp");
    })) << c.folder;
    ExpectInstalled(files);
    RemoveFile(dir / "err.txt");
  }
}

// A kill, or the terminal going away, stops the run in order; the next run asks only for
// what the resume record still lists.
TEST_F(VhtctlUpdateTest, StopSignalDuringADownloadKeepsTheResumeRecordForTheNextRun) {
  const int64_t size = 24 << 20;
  const test::ReleaseFiles files = {{"big.pak", test::PseudoRandomBytes(size, 3)},
                                    {"small.bin", test::PseudoRandomBytes(1000, 4)}};
  test::ServeGameRelease(nginx, files, kVersion);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    MakeLauncherFolder(signal == SIGTERM ? "launcher" : "launcher 2");
    std::filesystem::remove_all(game);
    // The launcher's own speed limit keeps the download going while the signal comes.
    dir.Write(home.substr(dir.path().size() + 1) + "/save/EnvConfig.json",
              R"({"downloadLimit": true, "downloadSpeed": 1000})");
    RemoveFile(dir / "err.txt");
    pid_t pid = Start({});
    ASSERT_GT(pid, 0);
    const std::string record = net::ResumePath(home + "/update/big.pak");
    auto recordedBegin = [&] {
      Json::Value resume;
      return ReadJsonFile(record, &resume) ? resume["infoList"][0]["begin"].asInt64() : int64_t{0};
    };
    const bool started = test::WaitUntil([&] { return recordedBegin() > 0; });
    ::kill(pid, signal);
    ASSERT_TRUE(started) << Errors();
    EXPECT_EQ(test::WaitProgram(pid), 130);
    EXPECT_NE(Errors().find("vhtctl update: stopped; run the same command to continue\n"),
              std::string::npos)
        << Errors();
    const int64_t resumeAt = recordedBegin();
    EXPECT_GT(resumeAt, 0);
    EXPECT_FALSE(FileExists(game + "/big.pak"));

    const size_t logged = nginx.SettledAccessLog().size();
    dir.Write(home.substr(dir.path().size() + 1) + "/save/EnvConfig.json", R"({"downloadLimit": false})");
    ASSERT_EQ(Run({}), 0) << Errors();
    ExpectInstalled(files);
    EXPECT_FALSE(FileExists(record));
    const std::vector<test::AccessLogEntry> log = nginx.SettledAccessLog();
    for (size_t i = logged; i < log.size(); ++i) {
      if (log[i].path.find("big.pak") == std::string::npos) continue;
      EXPECT_EQ(log[i].range, "bytes=" + std::to_string(resumeAt) + "-" + std::to_string(size - 1));
    }
  }
}

TEST_F(VhtctlUpdateTest, BadUsageExitsTwoAndTouchesNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--home"},
      {"--home", home, "--rest", "-1"},
      {"--home", home, "--rest", "soon"},
      {"--home", home, "--lang", "xx"},
      {"--home", home, "--fast"},
      {"--home", dir / "missing"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv = {vhtctl, "update"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(test::WaitProgram(test::SpawnProgram(argv, "/dev/null", dir / "err.txt")), 2)
        << testing::PrintToString(args);
    EXPECT_FALSE(Errors().empty());
    RemoveFile(dir / "err.txt");
  }
  EXPECT_FALSE(FileExists(dir / "launcher/save/EnvConfig.json"));
  EXPECT_FALSE(FileExists(dir / "missing"));
}

}  // namespace
}  // namespace vht
