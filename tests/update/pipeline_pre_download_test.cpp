// The pre-download of the next release end to end against a real nginx: the idle
// chain finds the next release (through the gate's "pre_download" answer or its
// "PreDlcAddr") and offers it with its size; confirmed, it is fetched into its own
// folder — patches from the installed version and new files whole — and once that
// release becomes current the update takes every file over and fetches no content;
// the release's folder goes after the update. The running stand-in game asks and hears
// the status, the byte counts and the speed; the game button stops the pre-download and
// the next idle check resumes it; a partial pre-download is taken over and resumed; a
// next release that cannot be pre-downloaded says why.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/game_questions.h"
#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "base/tick.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "net/resume_record.h"
#include "support/update/published_game.h"
#include "servers/child_process.h"
#include "support/release_fixture.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"
#include "update/content_tree.h"

namespace vht {
namespace {

using test::AccessLogEntry;

constexpr int64_t kMiB = 1 << 20;
constexpr char kNextTreePath[] = "/next/game/";
const std::string kNextVersion = test::FixtureGameVersion(2);
const std::string kPatchFolder = std::string(kPatchRootFolder) + "/" + test::FixtureGameVersion(1) + "/";

// The idle checks fall due at once, whatever the machine's uptime.
PipelineHooks IdleChecksDue() {
  PipelineHooks hooks;
  hooks.nowMs = [] { return TickCount() + 40 * 60000; };
  return hooks;
}

// Polls `done` every 20 ms for up to two minutes (a capped pre-download takes a while
// on a busy machine).
template <typename Done>
bool WaitLong(Done done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool Offered(const PipelineView& v) { return v.fields.preDownload.page == 1 && v.fields.preDownload.version == kNextVersion; }
bool Finished(const PipelineView& v) { return v.fields.preDownload.page == 3 && !v.preDownload.exists; }
bool Downloading(const PipelineView& v) { return v.preDownload.exists && v.preDownload.step == 5; }

bool IsContent(const AccessLogEntry& entry, const std::string& tree) {
  return entry.method == "GET" && entry.path.starts_with(tree) && entry.range != "bytes=0-0" &&
         !entry.path.ends_with(kGameMapFile) && !entry.path.ends_with(kPatchListFile);
}

std::map<std::string, int64_t> ContentBytes(const std::vector<AccessLogEntry>& log, const std::string& tree) {
  std::map<std::string, int64_t> bytes;
  for (const AccessLogEntry& entry : log) {
    if (IsContent(entry, tree)) bytes[entry.path] += entry.bytes;
  }
  return bytes;
}

int64_t Sum(const std::map<std::string, int64_t>& bytes) {
  int64_t sum = 0;
  for (const auto& [path, n] : bytes) sum += n;
  return sum;
}

// One file the pre-download must fetch: its name in the release folder (a patch's with
// the patch suffix), its served path and what it must hold.
struct NeededFile {
  std::string name;
  std::string servedPath;
  VersionEntry entry;
};

class PipelinePreDownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
  }

  // Installs release 1 (with `patchOption`), then serves release 2 as the next release.
  void InstallFirstAndServeNext(int patchOption, const std::string& settings = "") {
    test::WriteLauncherFolder(home, published.GateUrl(), game, settings);
    std::string error;
    ASSERT_TRUE(published.Publish(1, {}, patchOption, &error)) << error;
    {
      test::LauncherRun run(home);
      ASSERT_EQ(run.RunGameStage(), StateType::kEnterGame) << run.ErrorLine();
    }
    ASSERT_TRUE(published.PublishNext(2, 1, patchOption, &error)) << error;
    NewRequests();
  }

  // What the pre-download of release 2 over release 1 must fetch: a patch for each
  // changed file the next release's patch list names, every other changed or new file
  // whole; empty files are made, not fetched.
  std::vector<NeededFile> Needed(bool patches) const {
    VersionMap installed;
    LoadVersionMap(JoinPath(game, kGameMapFile), &installed, nullptr);
    VersionMap next, list;
    LoadVersionMap(JoinPath(nginx.root(), "next/game/" + std::string(kGameMapFile)), &next, nullptr);
    LoadVersionMap(JoinPath(nginx.root(), "next/game/" + kPatchFolder + kPatchListFile), &list, nullptr);
    std::vector<NeededFile> needed;
    for (const auto& [path, entry] : next) {
      auto old = installed.find(path);
      if (path == kVersionKey || (old != installed.end() && old->second.md5 == entry.md5)) continue;
      auto patch = list.find(path);
      if (patches && patch != list.end()) {
        needed.push_back({path + kPatchExtension, kNextTreePath + kPatchFolder + path + kPatchExtension, patch->second});
      } else {
        needed.push_back({path, kNextTreePath + path, entry});
      }
    }
    return needed;
  }

  static int64_t SizeOf(const std::vector<NeededFile>& needed) {
    int64_t total = 0;
    for (const NeededFile& file : needed) total += file.entry.size;
    return total;
  }

  // Why the release folder does not hold the complete pre-download (empty when it does).
  std::string Incomplete(const std::vector<NeededFile>& needed) const {
    std::string why;
    for (const NeededFile& file : needed) {
      std::string digest;
      if (!Md5OfFile(JoinPath(releaseFolder, file.name), &digest, nullptr) || digest != file.entry.md5) {
        why += "not fetched right: " + file.name + "\n";
      }
      if (FileExists(net::ResumePath(JoinPath(releaseFolder, file.name)))) why += "record left: " + file.name + "\n";
    }
    if (ReadMapVersion(JoinPath(releaseFolder, kPreDownloadMapFile), "") != kNextVersion) why += "no complete map\n";
    if (FileExists(JoinPath(releaseFolder, kTempPreDownloadMapFile))) why += "temporary map left\n";
    return why;
  }

  // Serves release 2 as the current release (patches from release 1), runs the game
  // stage on `run` and checks that the game holds it. Returns the content fetched from
  // the current release's tree.
  std::map<std::string, int64_t> UpdateToNext(test::LauncherRun& run) {
    std::string error;
    EXPECT_TRUE(published.Publish(2, {1}, 2, &error)) << error;
    NewRequests();
    EXPECT_EQ(run.RunGameStage(), StateType::kEnterGame) << run.ErrorLine();
    EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                           {"TARN_Data/release1.notes"}),
              "");
    return ContentBytes(NewRequests(), test::GameContentPath(""));
  }

  std::vector<AccessLogEntry> NewRequests() {
    std::vector<AccessLogEntry> log = nginx.SettledAccessLog();
    std::vector<AccessLogEntry> fresh(log.begin() + static_cast<std::ptrdiff_t>(seen_), log.end());
    seen_ = log.size();
    return fresh;
  }

  static bool Confirm(test::LauncherRun& run) {
    return run.OnWorker([](Pipeline& p) { return p.ConfirmPreDownload(true); });
  }

  test::TempDir work;
  test::NginxServer nginx;
  test::PublishedGame published{nginx, work.path()};
  const std::string home = work / "launcher";
  const std::string game = work / "launcher/game";
  const std::string releaseFolder = work / ("launcher/update/predownload/" + kNextVersion);
  size_t seen_ = 0;
};

struct Discovery {
  const char* name;
  bool preDownloadAnswerEmpty;  // the gate's "pre_download" names no address: "PreDlcAddr" then
};

class PreDownloadDiscoveryTest : public PipelinePreDownloadTest, public testing::WithParamInterface<Discovery> {};

TEST_P(PreDownloadDiscoveryTest, TheNextReleaseIsOfferedFetchedAndTakenOverByTheUpdate) {
  InstallFirstAndServeNext(2);
  ASSERT_FALSE(HasFailure());
  if (GetParam().preDownloadAnswerEmpty) nginx.Write(std::string("tree/") + kPreDownloadPath, R"({"info": []})");
  const std::vector<NeededFile> needed = Needed(true);
  ASSERT_GE(needed.size(), 2u);
  test::RecordingPrompter prompter;
  test::LauncherRun run(home, &prompter, IdleChecksDue());

  // Offered with the bytes it would fetch; nothing is fetched before the player agrees.
  ASSERT_TRUE(run.WaitFor(Offered));
  EXPECT_EQ(run.context().Pipeline()->fields.preDownload.size, SizeOf(needed));
  EXPECT_FALSE(run.context().Pipeline()->fields.preDownload.started);
  EXPECT_TRUE(ContentBytes(NewRequests(), kNextTreePath).empty());

  ASSERT_TRUE(Confirm(run));
  ASSERT_TRUE(WaitLong([&] { return Finished(*run.context().Pipeline()); }));
  EXPECT_EQ(Incomplete(needed), "");
  std::map<std::string, int64_t> expected;
  for (const NeededFile& file : needed) {
    if (file.entry.size > 0) expected[file.servedPath] = file.entry.size;
  }
  EXPECT_EQ(ContentBytes(NewRequests(), kNextTreePath), expected);
  // Patches lead from the installed version; the new notes come whole.
  EXPECT_TRUE(expected.count(kNextTreePath + kPatchFolder + "TARN_Data/level0" + kPatchExtension));
  EXPECT_TRUE(expected.count(kNextTreePath + std::string("TARN_Data/release2.notes")));
  EXPECT_TRUE(prompter.Asked().empty());

  // Release day: the update takes every file over and the folder goes afterwards.
  EXPECT_EQ(UpdateToNext(run), (std::map<std::string, int64_t>{}));
  EXPECT_TRUE(WaitLong([&] { return !DirectoryExists(releaseFolder); }));
}

INSTANTIATE_TEST_SUITE_P(Discoveries, PreDownloadDiscoveryTest,
                         testing::Values(Discovery{"PreDownloadAnswer", false}, Discovery{"GatePreDlcAddr", true}),
                         [](const testing::TestParamInfo<Discovery>& info) { return info.param.name; });

// A line "<prefix> <a> <b>" the stand-in game printed, as two numbers.
bool WaitForFigures(const std::string& log, const std::string& prefix, int64_t* a, int64_t* b) {
  return WaitLong([&] {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with(prefix + " ")) continue;
      std::istringstream figures(line.substr(prefix.size()));
      if (figures >> *a >> *b) return true;
    }
    return false;
  });
}

// Whole files at 100 KB/s, so the download lasts long enough to ask and to interrupt.
constexpr char kSlowPreDownload[] = R"("predlcLimit": true, "predlcSpeed": 100)";

TEST_F(PipelinePreDownloadTest, TheGameHearsTheFiguresAndTheGameButtonInterruptsUntilTheNextIdleCheck) {
  InstallFirstAndServeNext(0, kSlowPreDownload);
  ASSERT_FALSE(HasFailure());
  const std::vector<NeededFile> needed = Needed(false);
  test::RecordingPrompter prompter;
  test::LauncherRun run(home, &prompter, IdleChecksDue());
  GameQuestionDesk desk(run.context());
  ASSERT_TRUE(desk.listening());
  ASSERT_TRUE(run.WaitFor(Offered));
  ASSERT_TRUE(Confirm(run));
  // A speed has been measured once a second has passed.
  ASSERT_TRUE(WaitLong([&] {
    const PipelineView v = *run.context().Pipeline();
    return Downloading(v) && v.fields.preDownload.bytesPerSecond > 0;
  }));

  const std::string gameLog = work / "game.log";
  ::setenv("VHT_GAME_RECORD", (work / "game record.json").c_str(), 1);
  ::setenv("VHT_GAME_EXIT_AFTER_MS", "120000", 1);
  const pid_t gamePid = test::SpawnProgram({test::InstallStandInGame(work / "game copy")}, gameLog);
  EXPECT_TRUE(test::WaitForLine(gameLog, "pre-download state 3"));
  int64_t total = 0, done = 0, secondsLeft = 0, speed = 0;
  ASSERT_TRUE(WaitForFigures(gameLog, "pre-download size", &total, &done));
  EXPECT_EQ(total, SizeOf(needed));
  EXPECT_GE(done, 0);
  EXPECT_LT(done, total);
  ASSERT_TRUE(WaitForFigures(gameLog, "pre-download speed", &secondsLeft, &speed));
  // Measured figures (how close they keep to the cap is the benchmark's business).
  EXPECT_GT(speed, 0);
  EXPECT_GT(secondsLeft, 0);

  // The game button: the update pass stops the transfers, the game hears "held back".
  run.OnWorker([](Pipeline& p) {
    p.RestartUpdate(false, false);
    return 0;
  });
  EXPECT_TRUE(test::WaitForLine(gameLog, "pre-download state 2"));
  // Nothing to update: the pass ends idle, whose check resumes the pre-download.
  ASSERT_TRUE(WaitLong([&] { return Finished(*run.context().Pipeline()); }));
  EXPECT_EQ(Incomplete(needed), "");
  EXPECT_TRUE(test::WaitForLine(gameLog, "pre-download state 4"));
  // Resumed, not started over: no file came more than once (a MiB of slack for the
  // transfers the interruption cut off).
  const std::map<std::string, int64_t> fetched = ContentBytes(NewRequests(), kNextTreePath);
  for (const NeededFile& file : needed) {
    EXPECT_LE(fetched.count(file.servedPath) ? fetched.at(file.servedPath) : 0, file.entry.size + kMiB)
        << file.servedPath;
  }
  EXPECT_LE(Sum(fetched), SizeOf(needed) * 105 / 100 + kMiB * 5);
  ::kill(gamePid, SIGTERM);
  test::WaitProgram(gamePid);
}

TEST_F(PipelinePreDownloadTest, APartialPreDownloadIsTakenOverAndResumed) {
  InstallFirstAndServeNext(0, kSlowPreDownload);
  ASSERT_FALSE(HasFailure());
  const std::vector<NeededFile> needed = Needed(false);
  const std::string largest = "TARN_Data/level0";
  {
    test::LauncherRun run(home, nullptr, IdleChecksDue());
    ASSERT_TRUE(run.WaitFor(Offered));
    ASSERT_TRUE(Confirm(run));
    // Stopped while the largest file is partly there, with a record that says so.
    const std::string part = JoinPath(releaseFolder, largest);
    ASSERT_TRUE(WaitLong([&] {
      Json::Value record;
      return ReadJsonFile(net::ResumePath(part), &record) &&
             record["infoList"][0]["begin"].asInt64() > 100 * 1024;
    }));
  }
  const std::vector<AccessLogEntry> preDownloaded = NewRequests();
  const int64_t partBytes = FileSize(JoinPath(releaseFolder, largest));
  ASSERT_TRUE(FileExists(JoinPath(releaseFolder, kTempPreDownloadMapFile)));

  test::WriteLauncherFolder(home, published.GateUrl(), game);  // the update runs at full speed
  test::RecordingPrompter prompter;
  test::LauncherRun run(home, &prompter);
  const std::map<std::string, int64_t> fetched = UpdateToNext(run);
  // The unfinished pre-download of the same release is mentioned once.
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].content, "STRING_ERROR_DLC_CLOSE");
  // The partial file resumed from its record: the update fetched at most what was
  // missing plus the MiB a cut-off transfer may lose.
  const std::string served = test::GameContentPath(largest);
  const int64_t size = FileSize(JoinPath(published.ReleaseFolder(2), largest));
  ASSERT_TRUE(fetched.count(served));
  EXPECT_LE(fetched.at(served), size - partBytes + kMiB / 4);
  EXPECT_LT(fetched.at(served), size);
  const int64_t before = Sum(ContentBytes(preDownloaded, kNextTreePath));
  EXPECT_LE(before + Sum(fetched), SizeOf(needed) * 105 / 100 + kMiB * 5);
}

struct RefusalCase {
  const char* name;
  int current;              // the release the server offers now (release 1 is installed)
  std::string nextVersion;  // what the next release's map says it is
  const char* text;
};

TEST_F(PipelinePreDownloadTest, ANextReleaseThatCannotBePreDownloadedSaysWhy) {
  InstallFirstAndServeNext(2);
  ASSERT_FALSE(HasFailure());
  const std::string nextMap = "next/game/" + std::string(kGameMapFile);
  const std::string served = [&] {
    std::string text;
    ReadWholeFile(JoinPath(nginx.root(), nextMap), &text);
    return text;
  }();
  const RefusalCase cases[] = {
      {"no newer than the game", 1, test::FixtureGameVersion(1), "STRING_ERROR_DLC_LAST"},
      {"older than the server's release", 3, test::FixtureGameVersion(2), "STRING_ERROR_DLC_OUTDATED"},
      {"newer than the server's release", 2, test::FixtureGameVersion(3), "STRING_ERROR_DLC_FIRST"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(published.Publish(c.current, {}, 2, &error)) << error;
    PublishRequest addresses;
    addresses.preDownloadUrls = {published.NextContentUrl()};
    nginx.Write(std::string("tree/") + kPreDownloadPath, FormatPreDownloadAnswer(addresses));
    VersionMap next;
    ASSERT_TRUE(ParseVersionMap(served, &next, nullptr));
    next.erase(kVersionKey);
    nginx.Write(nextMap, FormatServerVersionMap(next, c.nextVersion));

    test::RecordingPrompter prompter;
    test::LauncherRun run(home, &prompter, IdleChecksDue());
    // The idle check learned both versions and offers nothing.
    ASSERT_TRUE(run.WaitFor([&](const PipelineView& v) {
      return test::Rests(v, StateType::kEnterGame) && v.fields.preDownload.version == c.nextVersion &&
             v.fields.remoteGameVersion == test::FixtureGameVersion(c.current);
    }));
    EXPECT_TRUE(run.WaitFor([](const PipelineView& v) { return v.fields.preDownload.page == 0; }));
    ASSERT_TRUE(Confirm(run));
    ASSERT_TRUE(prompter.WaitForQuestions(1));
    EXPECT_EQ(prompter.Asked()[0],
              (test::AskedQuestion{"STRING_ERROR_NOTICE", "STRING_ERROR_UPDATE", c.text, "", "STRING_CONFIRM"}));
    EXPECT_TRUE(run.WaitFor([](const PipelineView& v) { return !v.preDownload.exists && v.fields.preDownload.page == 0; }));
    EXPECT_FALSE(DirectoryExists(JoinPath(home, "update/predownload/" + c.nextVersion)));
  }
}

}  // namespace
}  // namespace vht
