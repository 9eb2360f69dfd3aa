// Pre-download benchmark. A player has release 1 installed; release 2 brings new content
// of SIZE MiB in FILES files besides small changes. The time from "release 2 becomes current" (its
// published tree is moved into the served place) to "the game is playable" (vhtctl update rests in the idle state with release 2 installed) is
// measured twice over a simulated link of RATE MB/s and 40 ms round trip: after a
// complete pre-download of release 2 (vhtctl predownload --yes beforehand), and as a
// plain update of the same release. Then the pre-download speed cap: vhtctl predownload
// with the cap at CAP KB/s over loopback, the content bytes nginx sent over the run's
// time against the cap. Prints the figures and their ratios.
//   bench_predownload [SIZE_MIB] [RATE_MB_S] [CAP_KB_S] [FILES]     (default 48 8 2000 8)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "bench/linksim/link_process.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "support/random_bytes.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "update/release_publisher.h"

namespace {

namespace fs = std::filesystem;
using vht::bench::LinkProcess;
using vht::bench::LinkSpec;
using vht::bench::PortOf;

// New content of release 2, fetched whole: TARN_Data/resources2_<i>.assets.
std::string NewContentFile(int64_t i) { return "TARN_Data/resources2_" + std::to_string(i) + ".assets"; }
constexpr int kRttMs = 40;

struct Options {
  int64_t sizeMiB = 48;
  int64_t linkMBps = 8;
  int64_t capKBps = 2000;
  int64_t files = 8;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Bench {
 public:
  Bench(const Options& options, const vht::test::NginxServer& nginx, const std::string& work)
      : options_(options), nginx_(nginx), work_(work) {}

  bool Prepare(std::string* error) {
    for (int n : {1, 2}) {
      if (!vht::test::WriteGameRelease(Release(n), n, "")) return Fail("cannot write release", error);
    }
    const size_t each = static_cast<size_t>((options_.sizeMiB << 20) / options_.files);
    for (int64_t i = 0; i < options_.files; ++i) {
      const unsigned seed = 90 + static_cast<unsigned>(i);
      vht::WriteFileAtomic(vht::JoinPath(Release(2), NewContentFile(i)), vht::test::PseudoRandomBytes(each, seed), false);
    }
    return link_.Start(LinkSpec{kRttMs, options_.linkMBps * 1000000}, PortOf(nginx_.HttpUrl()), work_, error);
  }

  // Seconds from publishing release 2 as current to the game resting on it, after a
  // complete pre-download when `preDownloaded`.
  double ReleaseDay(bool preDownloaded, const std::string& name, std::string* error) {
    const std::string home = vht::JoinPath(work_, name);
    fs::remove_all(home);
    base_ = link_.Through(nginx_.HttpUrl());
    WriteLauncherFolder(home, base_ + "tree/", false);
    if (!Publish("tree", 1, 0, "") || Vhtctl({"update", "--home", home, "--game-path", home + "/game"}) != 0) {
      return Fail("the install failed", error);
    }
    if (preDownloaded) {
      const std::string next = base_ + "next/";
      if (!Publish("next", 2, 1, "") || !Publish("tree", 1, 0, next) ||
          Vhtctl({"predownload", "--home", home, "--yes"}) != 0) {
        return Fail("the pre-download failed", error);
      }
    }
    if (!Publish("tree", 2, 1, "", "staged")) return Fail("cannot publish release 2", error);
    const auto start = std::chrono::steady_clock::now();
    const std::string served = vht::JoinPath(nginx_.root(), "tree");
    fs::rename(served, served + "-" + name);
    fs::rename(vht::JoinPath(nginx_.root(), "staged"), served);
    if (Vhtctl({"update", "--home", home}) != 0) return Fail("the update failed", error);
    return SecondsSince(start);
  }

  // Content bytes per second of a pre-download capped at the configured speed, over
  // loopback (no link to hide the cap).
  double CappedPreDownload(std::string* error, int64_t* bytes) {
    const std::string home = vht::JoinPath(work_, "capped");
    base_ = nginx_.HttpUrl();
    WriteLauncherFolder(home, base_ + "tree/", true);
    if (!Publish("tree", 1, 0, "") || Vhtctl({"update", "--home", home, "--game-path", home + "/game"}) != 0 ||
        !Publish("next", 2, 1, "") || !Publish("tree", 1, 0, nginx_.HttpUrl() + "next/")) {
      return Fail("the install failed", error);
    }
    const size_t before = nginx_.SettledAccessLog().size();
    const auto start = std::chrono::steady_clock::now();
    if (Vhtctl({"predownload", "--home", home, "--yes"}) != 0) return Fail("the pre-download failed", error);
    const double seconds = SecondsSince(start);
    *bytes = 0;
    const std::vector<vht::test::AccessLogEntry> log = nginx_.SettledAccessLog();
    for (size_t i = before; i < log.size(); ++i) {
      if (log[i].path.starts_with("/next/game/") && log[i].range != "bytes=0-0") *bytes += log[i].bytes;
    }
    return static_cast<double>(*bytes) / seconds;
  }

 private:
  std::string Release(int n) const { return vht::JoinPath(work_, "releases/" + std::to_string(n)); }

  // `text` with what the last vhtctl run said on stderr.
  double Fail(const char* text, std::string* error) const {
    std::string said;
    vht::ReadWholeFile(work_ + "/err.txt", &said);
    *error = std::string(text) + "\n" + said.substr(said.size() > 2000 ? said.size() - 2000 : 0);
    return -1;
  }

  void WriteLauncherFolder(const std::string& home, const std::string& gate, bool capped) const {
    vht::CreateDirectoryTree(home + "/save");
    vht::WriteFileAtomic(home + "/save/setting.json", R"({"GateURLs": [")" + gate + R"("]})");
    const std::string cap = capped ? R"(, "predlcLimit": true, "predlcSpeed": )" + std::to_string(options_.capKBps)
                                   : "";
    vht::WriteFileAtomic(home + "/save/EnvConfig.json", R"({"gamePath": ")" + home + "/game\"" + cap + "}");
  }

  // Release `n` into the tree served as `tree` (written to `folder`, by default the
  // tree's own) with patches from release `from` (0: none); the gate names `nextBase` as
  // the next release's tree when given.
  bool Publish(const std::string& tree, int n, int from, const std::string& nextBase,
               const std::string& folder = "") const {
    vht::PublishRequest request;
    request.outFolder = vht::JoinPath(nginx_.root(), folder.empty() ? tree : folder);
    request.baseUrl = base_ + tree + "/";
    request.game = {Release(n), vht::test::FixtureGameVersion(n), {}};
    if (from > 0) request.game.earlier.push_back({Release(from), vht::test::FixtureGameVersion(from)});
    request.launcher = vht::ReleaseSource{vht::JoinPath(work_, "launcher"), "1.0.0", {}};
    vht::CreateDirectoryTree(request.launcher->folder);
    request.remote.patchOption = 2;
    if (!nextBase.empty()) request.preDownloadUrls = {vht::GameContentUrl(nextBase)};
    return vht::PublishRelease(request).code == vht::kPublishOk;
  }

  int Vhtctl(std::vector<std::string> args) const {
    args.insert(args.begin(), VHTCTL_PATH);
    return vht::test::WaitProgram(vht::test::SpawnProgram(args, work_ + "/out.txt", work_ + "/err.txt"));
  }

  Options options_;
  const vht::test::NginxServer& nginx_;
  std::string work_;
  LinkProcess link_;
  std::string base_;  // where launchers reach nginx: through the link or directly
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc > 1) options.sizeMiB = std::atoll(argv[1]);
  if (argc > 2) options.linkMBps = std::atoll(argv[2]);
  if (argc > 3) options.capKBps = std::atoll(argv[3]);
  if (argc > 4) options.files = std::max<int64_t>(std::atoll(argv[4]), 1);
  vht::test::TempDir work;
  // A runtime folder of its own: a launcher running elsewhere does not hold vhtctl back.
  vht::CreateDirectoryTree(work / "run");
  ::chmod((work / "run").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
  vht::test::NginxServer nginx;
  std::string error;
  if (!nginx.Start(&error)) {
    std::fprintf(stderr, "bench_predownload: nginx: %s\n", error.c_str());
    return 1;
  }
  Bench bench(options, nginx, work.path());
  if (!bench.Prepare(&error)) {
    std::fprintf(stderr, "bench_predownload: %s\n", error.c_str());
    return 1;
  }
  std::printf("release 2 brings %lld MiB in %lld new files; link %lld MB/s, %d ms round trip\n",
              static_cast<long long>(options.sizeMiB), static_cast<long long>(options.files),
              static_cast<long long>(options.linkMBps), kRttMs);
  const double preDownloaded = bench.ReleaseDay(true, "pre-downloaded", &error);
  const double plain = preDownloaded < 0 ? -1 : bench.ReleaseDay(false, "plain", &error);
  if (plain < 0) {
    std::fprintf(stderr, "bench_predownload: %s\n", error.c_str());
    return 1;
  }
  std::printf("%-44s %10s\n", "release becomes current -> game playable", "seconds");
  std::printf("%-44s %10.2f\n", "after a complete pre-download", preDownloaded);
  std::printf("%-44s %10.2f\n", "plain update", plain);
  std::printf("ratio plain / pre-downloaded: %.1f\n\n", plain / preDownloaded);

  int64_t bytes = 0;
  const double rate = bench.CappedPreDownload(&error, &bytes);
  if (rate < 0) {
    std::fprintf(stderr, "bench_predownload: %s\n", error.c_str());
    return 1;
  }
  const double cap = static_cast<double>(options.capKBps) * 1024;
  std::printf("pre-download cap %lld KB/s (%.0f B/s): %lld content bytes at %.0f B/s over the whole run\n",
              static_cast<long long>(options.capKBps), cap, static_cast<long long>(bytes), rate);
  std::printf("ratio measured / cap: %.3f\n", rate / cap);
  return 0;
}
