// The pre-download killed with SIGKILL and run again. During the pre-download (vhtctl
// predownload --yes, at a random moment of its capped download): the next run
// continues it, the release folder ends complete, and both runs together fetch at most
// 1.05 times what the release needs plus 1 MiB per transfer the kill cut off. During
// the take-over (the update to that release, just before a random one of the
// file-system calls its download stage makes): the next run completes the update with
// the release byte for byte and fetches no content from the server. The seed is
// printed; VHT_KILL_SEED repeats a sequence.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "servers/child_process.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "update/content_tree.h"

namespace vht {
namespace {

namespace fs = std::filesystem;
using test::AccessLogEntry;

constexpr int kRuns = 4;
constexpr int64_t kMiB = 1 << 20;
// The download stage takes the files over as it enters, while the published view still
// shows the comparison before it; its calls on the release folder's paths are the ones
// to cut.
constexpr int kTakeOverState = static_cast<int>(StateType::kCheckVersion);
constexpr char kTakeOverPath[] = "update/predownload/";
constexpr char kNextTree[] = "/next/game/";
// A large file that differs between the releases, so that the pre-download has more
// than a MiB in one transfer to lose.
constexpr char kLargeFile[] = "TARN_Data/resources.assets";
// 2 MB/s for the transfers together: a record a second keeps a cut-off transfer's loss
// below a MiB.
constexpr char kCappedPreDownload[] = R"("predlcLimit": true, "predlcSpeed": 2000)";

bool IsContent(const AccessLogEntry& entry, const std::string& tree) {
  return entry.method == "GET" && entry.path.starts_with(tree) && entry.range != "bytes=0-0" &&
         !entry.path.ends_with(kGameMapFile) && !entry.path.ends_with(kPatchListFile);
}

int64_t ContentBytes(const std::vector<AccessLogEntry>& log, const std::string& tree) {
  int64_t bytes = 0;
  for (const AccessLogEntry& entry : log) {
    if (IsContent(entry, tree)) bytes += entry.bytes;
  }
  return bytes;
}

class PreDownloadKillTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    nginx.SetSendBufferBytes(64 << 10);  // nginx counts at most this much ahead of the reader
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    vhtctl = std::string(build) + "/bin/vhtctl";
    pipelineRun = std::string(build) + "/tests/pipeline_run";
    for (int n : {1, 2}) {
      ASSERT_TRUE(test::WriteGameRelease(published.ReleaseFolder(n), n, ""));
      work.Write("releases/" + std::to_string(n) + "/" + kLargeFile, test::PseudoRandomBytes(1536 << 10, 80 + n));
    }
    const char* seedText = std::getenv("VHT_KILL_SEED");
    seed = seedText != nullptr ? std::strtoul(seedText, nullptr, 10) : std::random_device{}();
    std::printf("VHT_KILL_SEED=%u\n", seed);
    random.seed(seed);
    // Release 1 installed (whole files), release 2 served as the next one.
    test::WriteLauncherFolder(home, published.GateUrl(), game, kCappedPreDownload);
    ASSERT_TRUE(published.Publish(1, {}, 0, &error)) << error;
    ASSERT_EQ(Spawn({pipelineRun, home}), 0) << Errors();
    ASSERT_TRUE(published.PublishNext(2, 1, 0, &error)) << error;
    NewRequests();
  }

  // Runs a program on the launcher folder; kills it after `killAfterMs` when given.
  int Spawn(const std::vector<std::string>& argv, std::optional<int64_t> killAfterMs = std::nullopt) {
    const pid_t pid = test::SpawnProgram(argv, work / "out.txt", work / "err.txt");
    if (killAfterMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(*killAfterMs));
      ::kill(pid, SIGKILL);
    }
    return test::WaitProgram(pid);
  }
  int PreDownload(std::optional<int64_t> killAfterMs = std::nullopt) {
    return Spawn({vhtctl, "predownload", "--home", home, "--yes"}, killAfterMs);
  }
  std::string Errors() const { return work.Read("err.txt"); }

  std::vector<AccessLogEntry> NewRequests() {
    std::vector<AccessLogEntry> log = nginx.SettledAccessLog();
    std::vector<AccessLogEntry> fresh(log.begin() + static_cast<std::ptrdiff_t>(seen), log.end());
    seen = log.size();
    return fresh;
  }

  // The bytes the pre-download needs: every file of release 2 that differs from release 1.
  int64_t NeededBytes() const {
    VersionMap installed, next;
    LoadVersionMap(JoinPath(game, kGameMapFile), &installed, nullptr);
    LoadVersionMap(JoinPath(nginx.root(), std::string("next/game/") + kGameMapFile), &next, nullptr);
    int64_t bytes = 0;
    for (const auto& [path, entry] : next) {
      auto old = installed.find(path);
      if (path != kVersionKey && (old == installed.end() || old->second.md5 != entry.md5)) bytes += entry.size;
    }
    return bytes;
  }

  // Transfers the killed run left unfinished: cut off while nginx sent, or sent whole
  // while the file's resume record is still there.
  size_t CutOff(const std::vector<AccessLogEntry>& killedRun) const {
    size_t unfinished = 0;
    for (const AccessLogEntry& entry : killedRun) {
      if (!IsContent(entry, kNextTree)) continue;
      const std::string local = JoinPath(releaseFolder, entry.path.substr(std::string(kNextTree).size()));
      unfinished += !entry.completed || FileExists(local + ".cfg");
    }
    return unfinished;
  }

  bool PreDownloadComplete() const {
    return ReadMapVersion(JoinPath(releaseFolder, kPreDownloadMapFile), "") == test::FixtureGameVersion(2);
  }

  // The update to release 2 as the current release: the game holds it byte for byte.
  std::string Differences() const {
    return test::DifferencesFromRelease(game, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                        {"TARN_Data/release1.notes"});
  }

  test::TempDir work;
  test::NginxServer nginx;
  test::PublishedGame published{nginx, work.path()};
  const std::string home = work / "launcher";
  const std::string game = work / "launcher/game";
  const std::string releaseFolder = work / ("launcher/update/predownload/" + test::FixtureGameVersion(2));
  const std::string startingFolder = work / "starting folder";
  std::string vhtctl;
  std::string pipelineRun;
  unsigned seed = 0;
  std::mt19937 random;
  size_t seen = 0;
};

TEST_F(PreDownloadKillTest, AKilledPreDownloadContinuesAndFetchesLittleTwice) {
  fs::copy(home, startingFolder, fs::copy_options::recursive);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(PreDownload(), 0) << Errors();
  const int64_t cleanMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(PreDownloadComplete());
  const int64_t needed = NeededBytes();
  EXPECT_LE(ContentBytes(NewRequests(), kNextTree), needed);
  std::printf("clean pre-download: %lld bytes in %lld ms\n", static_cast<long long>(needed),
              static_cast<long long>(cleanMs));

  int killedWhileDownloading = 0;
  for (int i = 0; i < kRuns; ++i) {
    fs::remove_all(home);
    fs::copy(startingFolder, home, fs::copy_options::recursive);
    const int64_t after = std::uniform_int_distribution<int64_t>(cleanMs * 3 / 10, cleanMs * 85 / 100)(random);
    SCOPED_TRACE("run " + std::to_string(i) + ", killed after " + std::to_string(after) + " ms");
    EXPECT_EQ(PreDownload(after), 128 + SIGKILL) << Errors();
    killedWhileDownloading += FileExists(JoinPath(releaseFolder, kTempPreDownloadMapFile));
    const std::vector<AccessLogEntry> killedLog = NewRequests();
    const size_t cutOff = CutOff(killedLog);

    ASSERT_EQ(PreDownload(), 0) << Errors();
    EXPECT_TRUE(PreDownloadComplete());
    const int64_t fetched = ContentBytes(killedLog, kNextTree) + ContentBytes(NewRequests(), kNextTree);
    const int64_t allowed = needed * 105 / 100 + kMiB * static_cast<int64_t>(cutOff);
    EXPECT_LE(fetched, allowed) << cutOff << " transfers cut off";
    std::printf("run %d: killed after %lld ms, %lld bytes fetched, %zu cut off, allowed %lld\n", i,
                static_cast<long long>(after), static_cast<long long>(fetched), cutOff,
                static_cast<long long>(allowed));
  }
  EXPECT_GT(killedWhileDownloading, 0);

  // The last run's pre-download serves the update completely.
  std::string error;
  ASSERT_TRUE(published.Publish(2, {1}, 0, &error)) << error;
  ASSERT_EQ(Spawn({pipelineRun, home}), 0) << Errors();
  EXPECT_EQ(Differences(), "");
  EXPECT_EQ(ContentBytes(NewRequests(), test::GameContentPath("")), 0);
}

// How many of the calls VHT_KILL_STATE and VHT_KILL_PATH select a run of pipeline_run
// made, from its output.
long MatchingCalls(const std::string& out) {
  std::istringstream lines(out);
  long count = 0;
  for (std::string word; lines >> word;) {
    if (word == "matching") lines >> count;
  }
  return count;
}

TEST_F(PreDownloadKillTest, AnUpdateKilledWhileItTakesThePreDownloadOverFetchesNoContent) {
  ASSERT_EQ(PreDownload(), 0) << Errors();
  ASSERT_TRUE(PreDownloadComplete());
  std::string error;
  ASSERT_TRUE(published.Publish(2, {1}, 0, &error)) << error;
  fs::copy(home, startingFolder, fs::copy_options::recursive);
  NewRequests();

  ::setenv("VHT_KILL_STATE", std::to_string(kTakeOverState).c_str(), 1);
  ::setenv("VHT_KILL_PATH", kTakeOverPath, 1);
  ASSERT_EQ(Spawn({pipelineRun, home}), 0) << Errors();
  const long calls = MatchingCalls(work.Read("out.txt"));
  ASSERT_GT(calls, 0);
  EXPECT_EQ(Differences(), "");
  EXPECT_EQ(ContentBytes(NewRequests(), test::GameContentPath("")), 0);

  for (int i = 0; i < kRuns; ++i) {
    fs::remove_all(home);
    fs::copy(startingFolder, home, fs::copy_options::recursive);
    const long call = std::uniform_int_distribution<long>(1, calls)(random);
    SCOPED_TRACE("run " + std::to_string(i) + ", killed at call " + std::to_string(call) + " of " +
                 std::to_string(calls));
    ::setenv("VHT_KILL_CALL", std::to_string(call).c_str(), 1);
    EXPECT_EQ(Spawn({pipelineRun, home}), 128 + SIGKILL) << Errors();
    ::unsetenv("VHT_KILL_CALL");
    ASSERT_EQ(Spawn({pipelineRun, home}), 0) << Errors();
    EXPECT_EQ(Differences(), "");
    EXPECT_EQ(ContentBytes(NewRequests(), test::GameContentPath("")), 0);
  }
  ::unsetenv("VHT_KILL_STATE");
  ::unsetenv("VHT_KILL_PATH");
}

}  // namespace
}  // namespace vht
