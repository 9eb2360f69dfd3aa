// The pipeline killed with SIGKILL at random moments of a first install and of an
// update with patches — while it downloads (at a random time under a speed cap), while
// it applies and while it promotes the game's map (just before a random one of the
// file-system calls those make) — and run again: every next run completes, the game
// folder then holds the release byte for byte, and the content fetched by both runs
// (files and patches; every run asks the gate and fetches the maps again by design)
// stays within 1.05 times what one clean run fetches plus 1 MiB per transfer the kill
// cut off. The seed is printed; VHT_KILL_SEED repeats a sequence.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <thread>

#include "base/file_util.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "servers/child_process.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

namespace fs = std::filesystem;
using test::AccessLogEntry;

constexpr int kRunsPerScenario = 10;
constexpr int64_t kMiB = 1 << 20;
constexpr int kApplyState = static_cast<int>(StateType::kApplyUpdate);
constexpr int kDownloadState = static_cast<int>(StateType::kDownloadFiles);
// A file larger than a MiB that both releases share, so that a cut-off transfer can
// lose more than the allowance when progress is not recorded often enough.
constexpr char kLargeFile[] = "TARN_Data/resources.assets";
// Calls on these paths promote the map (the temporary map, its copy, the final map).
constexpr char kMapPromotion[] = "version_map.txt";

enum class Phase { kDownload, kApply, kMapPromotion };
const char* Name(Phase phase) {
  switch (phase) {
    case Phase::kDownload: return "download";
    case Phase::kApply: return "apply";
    case Phase::kMapPromotion: return "map promotion";
  }
  return "";
}

// How one run of pipeline_run went.
struct HelperRun {
  int exitCode = -1;
  std::map<int, int64_t> stateStartMs;  // first time each game-stage state was current
  std::map<int, long> calls;            // file-system calls per game-stage state
  long matching = 0;
};

HelperRun ParseOutput(int exitCode, const std::string& out) {
  HelperRun run;
  run.exitCode = exitCode;
  std::istringstream lines(out);
  for (std::string word; lines >> word;) {
    if (word == "state") {
      int type = 0, game = 0;
      int64_t ms = 0;
      lines >> type >> game >> ms;
      if (game == 1) run.stateStartMs.emplace(type, ms);
    } else if (word == "calls") {
      int type = 0;
      long count = 0;
      lines >> type >> count;
      run.calls[type] = count;
    } else if (word == "matching") {
      lines >> run.matching;
    }
  }
  return run;
}

struct Scenario {
  const char* name;
  bool update;  // from release 1 installed to release 2 with patches; else installs release 1
  size_t largeFileSize;
  int downloadSpeed;  // KB/s as the settings store it; the transfers share 1020 B/s per KB/s
  int runs;
  std::vector<Phase> phases;  // taken in turn
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

const std::vector<Phase> kEveryPhase = {Phase::kDownload, Phase::kApply, Phase::kMapPromotion};

bool IsContent(const AccessLogEntry& entry) {
  return entry.path.starts_with(test::GameContentPath("")) && !entry.path.ends_with(kGameMapFile) &&
         !entry.path.ends_with("patch_list.txt");
}

// Body bytes per file or patch fetched; maps, patch lists and gate answers aside.
std::map<std::string, int64_t> ContentBytes(const std::vector<AccessLogEntry>& log) {
  std::map<std::string, int64_t> bytes;
  for (const AccessLogEntry& entry : log) {
    if (IsContent(entry)) bytes[entry.path] += entry.bytes;
  }
  return bytes;
}

int64_t Sum(const std::map<std::string, int64_t>& bytes) {
  int64_t sum = 0;
  for (const auto& [path, n] : bytes) sum += n;
  return sum;
}

class PipelineKillTest : public testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    // What nginx counts as sent is then at most this much ahead of what the killed
    // launcher had read.
    nginx.SetSendBufferBytes(64 << 10);
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    const char* build = std::getenv("VHT_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    helper = std::string(build) + "/tests/pipeline_run";
    for (int n : {1, 2}) {
      ASSERT_TRUE(test::WriteGameRelease(published.ReleaseFolder(n), n, ""));
      work.Write("releases/" + std::to_string(n) + "/" + kLargeFile,
                 test::PseudoRandomBytes(GetParam().largeFileSize, 77));
    }
    const char* seedText = std::getenv("VHT_KILL_SEED");
    seed = seedText != nullptr ? std::strtoul(seedText, nullptr, 10) : std::random_device{}();
    std::printf("VHT_KILL_SEED=%u\n", seed);
    random.seed(seed);
  }

  // Runs pipeline_run on the launcher folder, killing it after `killAfterMs` (when
  // given) or at the file-system call the VHT_KILL_* variables name.
  HelperRun Run(std::optional<int64_t> killAfterMs = std::nullopt) {
    RemoveFile(work / "err.txt");
    const pid_t pid = test::SpawnProgram({helper, home}, work / "out.txt", work / "err.txt");
    if (killAfterMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(*killAfterMs));
      ::kill(pid, SIGKILL);
    }
    const int code = test::WaitProgram(pid);
    std::string out;
    ReadWholeFile(work / "out.txt", &out);
    RemoveFile(work / "out.txt");
    return ParseOutput(code, out);
  }
  std::string Errors() const { return work.Read("err.txt"); }

  void SetDownloadSpeed(int speed) {
    const std::string cap = speed > 0 ? "\"downloadLimit\": true, \"downloadSpeed\": " + std::to_string(speed)
                                      : "\"downloadLimit\": false";
    test::WriteLauncherFolder(home, published.GateUrl(), game, cap);
  }

  // The launcher folder as every run of the scenario starts from it.
  void MakeStartingFolder() {
    std::string error;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
    SetDownloadSpeed(0);
    if (GetParam().update) {
      ASSERT_EQ(Run().exitCode, 0) << Errors();
      ASSERT_TRUE(published.Publish(2, {1}, 2, &error)) << error;
    }
    fs::copy(home, startingFolder, fs::copy_options::recursive);
  }
  void RestoreStartingFolder() {
    fs::remove_all(home);
    fs::copy(startingFolder, home, fs::copy_options::recursive);
  }

  std::vector<AccessLogEntry> NewRequests() {
    std::vector<AccessLogEntry> log = nginx.SettledAccessLog();
    std::vector<AccessLogEntry> fresh(log.begin() + static_cast<std::ptrdiff_t>(seen), log.end());
    seen = log.size();
    return fresh;
  }

  // The transfers a killed run left unfinished: cut off while nginx sent, or finished
  // by nginx (into the socket buffers) but never by the launcher, whose resume record
  // for the file is still there.
  std::set<std::string> CutOff(const std::vector<AccessLogEntry>& killedRun) const {
    std::set<std::string> unfinished;
    const std::string content = test::GameContentPath("");
    const std::string patches = content + "patchs/1_0_1/";
    for (const AccessLogEntry& entry : killedRun) {
      if (!IsContent(entry)) continue;
      const std::string local = entry.path.starts_with(patches) ? entry.path.substr(patches.size())
                                                                 : entry.path.substr(content.size());
      if (!entry.completed || FileExists(home + "/update/" + local + ".cfg")) unfinished.insert(entry.path);
    }
    return unfinished;
  }

  std::string Differences() const {
    const bool update = GetParam().update;
    const std::set<std::string> leftovers =
        update ? std::set<std::string>{"TARN_Data/release1.notes"} : std::set<std::string>{};
    return test::DifferencesFromRelease(game, published.ReleaseFolder(update ? 2 : 1),
                                        published.Served(kGameMapFile), leftovers);
  }

  test::TempDir work;
  test::NginxServer nginx;
  test::PublishedGame published{nginx, work.path()};
  const std::string home = work / "launcher";
  const std::string game = work / "launcher/game";
  const std::string startingFolder = work / "starting folder";
  std::string helper;
  unsigned seed = 0;
  std::mt19937 random;
  size_t seen = 0;
};

TEST_P(PipelineKillTest, EveryNextRunCompletesWithTheReleaseAndFetchesLittleTwice) {
  const Scenario& s = GetParam();
  MakeStartingFolder();
  ASSERT_FALSE(HasFailure());

  // Clean runs: one at the capped speed says when the download runs; one at full
  // speed, like the runs killed in the other phases, what is fetched and how many
  // file-system calls it takes to apply and to promote the map.
  RestoreStartingFolder();
  SetDownloadSpeed(s.downloadSpeed);
  const HelperRun capped = Run();
  ASSERT_EQ(capped.exitCode, 0) << Errors();
  RestoreStartingFolder();
  SetDownloadSpeed(0);
  ::setenv("VHT_KILL_STATE", std::to_string(kApplyState).c_str(), 1);
  ::setenv("VHT_KILL_PATH", kMapPromotion, 1);
  NewRequests();
  const HelperRun clean = Run();
  ASSERT_EQ(clean.exitCode, 0) << Errors();
  ASSERT_EQ(Differences(), "");
  const std::map<std::string, int64_t> cleanFetch = ContentBytes(NewRequests());
  const int64_t cleanBytes = Sum(cleanFetch);
  const int64_t downloadFrom = capped.stateStartMs.at(kDownloadState);
  const int64_t downloadTo = capped.stateStartMs.at(kApplyState);
  const long applyCalls = clean.calls.at(kApplyState);
  const long promotionCalls = clean.matching;
  std::printf("clean run: %lld content bytes, download %lld..%lld ms, %ld apply calls (%ld on the map; %ld capped)\n",
              static_cast<long long>(cleanBytes), static_cast<long long>(downloadFrom),
              static_cast<long long>(downloadTo), applyCalls, promotionCalls, capped.calls.at(kApplyState));
  ASSERT_GT(downloadTo - downloadFrom, 300) << "the cap leaves no time to kill the download";

  int killedWhileDownloading = 0;
  for (int i = 0; i < s.runs; ++i) {
    const Phase phase = s.phases[static_cast<size_t>(i) % s.phases.size()];
    RestoreStartingFolder();
    // The cap only spreads the download out; the other phases are found by their calls.
    SetDownloadSpeed(phase == Phase::kDownload ? s.downloadSpeed : 0);
    std::optional<int64_t> after;
    long call = 0;
    if (phase == Phase::kDownload) {
      // Short of the end: a kill the run outlives kills nothing.
      after = std::uniform_int_distribution<int64_t>(downloadFrom, downloadTo - (downloadTo - downloadFrom) / 10)(random);
    } else if (phase == Phase::kApply) {
      call = std::uniform_int_distribution<long>(1, applyCalls - promotionCalls)(random);
      ::unsetenv("VHT_KILL_PATH");
    } else {
      call = std::uniform_int_distribution<long>(1, promotionCalls)(random);
      ::setenv("VHT_KILL_PATH", kMapPromotion, 1);
    }
    ::setenv("VHT_KILL_CALL", std::to_string(call).c_str(), 1);
    const std::string where = std::string("run ") + std::to_string(i) + ", killed in the " + Name(phase) +
                              (after ? " after " + std::to_string(*after) + " ms" : " at call " + std::to_string(call));
    SCOPED_TRACE(where);
    const HelperRun killed = Run(after);
    ::unsetenv("VHT_KILL_CALL");
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << Errors() << "apply calls: " << (killed.calls.count(kApplyState) ? killed.calls.at(kApplyState) : 0);
    const bool downloading = killed.stateStartMs.count(kDownloadState) != 0 && killed.stateStartMs.count(kApplyState) == 0;
    killedWhileDownloading += phase == Phase::kDownload && downloading;
    const std::vector<AccessLogEntry> killedLog = NewRequests();
    const std::set<std::string> cutOff = CutOff(killedLog);

    SetDownloadSpeed(0);
    const HelperRun next = Run();
    ASSERT_EQ(next.exitCode, 0) << Errors();
    EXPECT_EQ(Differences(), "");
    std::map<std::string, int64_t> fetched = ContentBytes(killedLog);
    for (const auto& [path, bytes] : ContentBytes(NewRequests())) fetched[path] += bytes;
    const int64_t allowed = cleanBytes * 105 / 100 + kMiB * static_cast<int64_t>(cutOff.size());
    EXPECT_LE(Sum(fetched), allowed) << cutOff.size() << " transfers cut off";
    // The same, file by file: nothing is fetched twice, and a cut-off file loses at
    // most a MiB of what it had.
    for (const auto& [path, bytes] : fetched) {
      const int64_t once = cleanFetch.count(path) ? cleanFetch.at(path) : 0;
      EXPECT_LE(bytes, once * 105 / 100 + (cutOff.count(path) ? kMiB : 0)) << path;
    }
    std::printf("%s: %lld content bytes, %zu cut off, allowed %lld\n", where.c_str(),
                static_cast<long long>(Sum(fetched)), cutOff.size(), static_cast<long long>(allowed));
  }
  ::unsetenv("VHT_KILL_STATE");
  ::unsetenv("VHT_KILL_PATH");
  if (std::count(s.phases.begin(), s.phases.end(), Phase::kDownload) > 0) {
    EXPECT_GT(killedWhileDownloading, 0);
  }
}

constexpr size_t kKiB = 1024;

INSTANTIATE_TEST_SUITE_P(
    Runs, PipelineKillTest,
    testing::Values(
        // 2 MB/s: a record a second keeps a cut-off transfer's loss well below a MiB,
        // socket buffers included.
        Scenario{"Install", false, 1536 * kKiB, 2000, 10, kEveryPhase},
        // 7 KB/s: the small patches take long enough to be cut off while they arrive.
        Scenario{"UpdateWithPatches", true, 1536 * kKiB, 7, 10, kEveryPhase},
        // 7.5 MB/s, over 1.5 MB/s a transfer: only a record at least every MiB keeps the
        // loss below one.
        Scenario{"FastInstallRecordsProgressEveryMiB", false, 3072 * kKiB, 7500, 4, {Phase::kDownload}}),
    [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });

}  // namespace
}  // namespace vht
