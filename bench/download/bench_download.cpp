// Download benchmark: vhtctl download against aria2c (five connections, 32 MiB pieces,
// MD5 checked) and curl (file after file, then md5sum) on the same loopback nginx, for a
// 1 GiB file and a mixed release of about 600 MiB, over HTTP/1.1 and HTTPS with HTTP/2.
// Prints the median wall time of each tool, the ratios of vhtctl to both peers and each
// tool's peak memory. The "capped" set (20 mid-size and 200 small files) runs vhtctl with
// the user's speed limit on, where each transfer is capped, against the ideal: every
// byte at the sum of the caps. $VHTCTL_BASELINE may name the vhtctl of another build
// (before a change, say): it runs as "vhtctl-base" in the same rounds, under the same load.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/md5.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "update/version_map.h"

namespace {

namespace fs = std::filesystem;
using vht::VersionMap;

constexpr int kRounds = 3;

struct File {
  std::string path;
  int64_t size;
};

// Fills `size` bytes of `path` from a xorshift stream and returns the digest.
std::string WriteFile(const std::string& path, int64_t size, uint64_t seed) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  vht::Md5 md5;
  std::vector<uint64_t> block(1 << 17);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (int64_t left = size; left > 0;) {
    for (uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    md5.Update(block.data(), n);
    left -= static_cast<int64_t>(n);
  }
  return md5.FinalHex();
}

// Sizes spread evenly on a log scale between `low` and `high`.
int64_t LogUniform(uint64_t* state, int64_t low, int64_t high) {
  *state = *state * 6364136223846793005ull + 1442695040888963407ull;
  double u = static_cast<double>(*state >> 11) / 9007199254740992.0;
  return static_cast<int64_t>(std::exp(std::log(low) + u * (std::log(high) - std::log(low))));
}

std::vector<File> OneGibFile() { return {{"one/world.pak", int64_t{1} << 30}}; }

// A release of `small` files of 1 to 64 KiB, `mid` files of 1 to 40 MiB and `big` packs
// of 200 MiB, the sizes drawn from `seed`.
std::vector<File> Release(uint64_t seed, int small, int mid, int big) {
  std::vector<File> files;
  uint64_t state = seed;
  for (int i = 0; i < small; ++i) {
    files.push_back({"Data/small/" + std::to_string(i) + ".bin", LogUniform(&state, 1024, 65536)});
  }
  for (int i = 0; i < mid; ++i) {
    files.push_back({"Data/mid/" + std::to_string(i) + ".bundle",
                     LogUniform(&state, 1 << 20, 40 << 20)});
  }
  for (int i = 0; i < big; ++i) files.push_back({"Data/big/" + std::to_string(i) + ".pak", 200 << 20});
  return files;
}

std::vector<File> MixedRelease() { return Release(2024, 2000, 20, 2); }

// The mid-size and small files of a release without its big packs.
std::vector<File> CappedRelease() { return Release(7, 200, 20, 0); }

// vhtctl's speed limit for the capped set in KB/s, and the cap each of its five transfers
// gets from it (the launcher's rule: a fifth, at 204 bytes per KB).
constexpr int kCappedLimitKbps = 10240;
constexpr double kCapPerTransfer = kCappedLimitKbps * 204.0;
constexpr int kCappedTransfers = 5;

struct Dataset {
  std::string name;
  VersionMap map;
  int64_t bytes = 0;
};

Dataset Publish(const std::string& name, const std::vector<File>& files, const std::string& root) {
  Dataset set{name, {}, 0};
  uint64_t seed = 1;
  for (const File& f : files) {
    set.map[f.path] = {WriteFile(root + "/" + name + "/" + f.path, f.size, seed++), f.size};
    set.bytes += f.size;
  }
  return set;
}

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs the commands one after the other; the time is the total, the memory the largest.
Run Measure(const std::vector<std::vector<std::string>>& commands, const std::string& cwd,
            const std::string& log) {
  ::sync();
  Run run{0, 0, true};
  auto start = std::chrono::steady_clock::now();
  std::string here = fs::current_path().string();
  fs::current_path(cwd);
  for (const auto& argv : commands) {
    struct rusage usage {};
    int status = vht::test::WaitProgram(vht::test::SpawnProgram(argv, log), &usage);
    run.peakKiB = std::max(run.peakKiB, usage.ru_maxrss);
    run.ok = run.ok && status == 0;
  }
  fs::current_path(here);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// The vhtctl built beside this benchmark, and the baseline build when one is named.
std::vector<std::pair<std::string, std::string>> Vhtctls() {
  std::vector<std::pair<std::string, std::string>> builds = {{"vhtctl", VHTCTL_PATH}};
  const char* baseline = std::getenv("VHTCTL_BASELINE");
  if (baseline != nullptr && *baseline != '\0') builds.push_back({"vhtctl-base", baseline});
  return builds;
}

struct Tool {
  std::string name;
  // The commands that fetch `set` from `base` into the current folder, checking digests.
  std::function<std::vector<std::vector<std::string>>(const Dataset& set, const std::string& base,
                                                     const std::string& work)>
      commands;
};

std::vector<Tool> Tools(const std::string& caFile, bool http1) {
  std::vector<Tool> tools;
  for (const auto& [name, path] : Vhtctls()) {
    tools.push_back({name, [=](const Dataset& set, const std::string& base, const std::string& work) {
      std::string map = work + "/" + set.name + ".map";
      vht::WriteVersionMap(map, set.map, "1_0_0");
      std::vector<std::string> argv = {path, "download", "--base", base, "--map", map,
                                       "--dest", ".", "--ca", caFile};
      if (http1) argv.push_back("--http1");
      return std::vector<std::vector<std::string>>{argv};
    }});
  }
  tools.push_back({"aria2c", [=](const Dataset& set, const std::string& base, const std::string& work) {
    std::string list = work + "/" + set.name + ".aria2";
    std::ofstream out(list);
    for (const auto& [path, entry] : set.map) {
      out << base << path << "\n  out=" << path << "\n  checksum=md5=" << entry.md5 << "\n";
    }
    return std::vector<std::vector<std::string>>{
        {"aria2c", "-x5", "-s5", "-k32M", "-i", list, "-d", ".", "--ca-certificate=" + caFile,
         "--allow-overwrite=true", "--auto-file-renaming=false", "--console-log-level=warn",
         "--summary-interval=0", "--download-result=hide"}};
  }});
  tools.push_back({"curl+md5sum", [=](const Dataset& set, const std::string& base,
                                      const std::string& work) {
    std::string config = work + "/" + set.name + ".curl";
    std::string sums = work + "/" + set.name + ".md5";
    std::ofstream out(config), check(sums);
    for (const auto& [path, entry] : set.map) {
      out << "url = \"" << base << path << "\"\noutput = \"" << path << "\"\n";
      check << entry.md5 << "  " << path << "\n";
    }
    std::vector<std::string> curl = {"curl", "-s", "-f", "--create-dirs", "--cacert", caFile,
                                     "--config", config};
    if (http1) curl.push_back("--http1.1");
    return std::vector<std::vector<std::string>>{curl, {"md5sum", "--quiet", "-c", sums}};
  }});
  return tools;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// vhtctl alone with every transfer capped, over plain HTTP: the median time against the
// time the bytes need at the sum of the caps.
void MeasureCapped(const Dataset& set, const std::string& base, const std::string& caFile,
                   const std::string& work) {
  std::string map = work + "/" + set.name + ".map";
  vht::WriteVersionMap(map, set.map, "1_0_0");
  std::map<std::string, std::vector<double>> times;
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& [name, path] : Vhtctls()) {
      std::vector<std::string> argv = {path, "download", "--base", base + set.name + "/",
                                       "--map", map, "--dest", ".", "--ca", caFile, "--http1",
                                       "--limit", std::to_string(kCappedLimitKbps)};
      std::string dest = work + "/dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      Run run = Measure({argv}, dest, work + "/" + name + ".log");
      if (!run.ok) std::fprintf(stderr, "%s failed, see %s.log\n", name.c_str(), name.c_str());
      times[name].push_back(run.seconds);
    }
  }
  double ideal = static_cast<double>(set.bytes) / (kCapPerTransfer * kCappedTransfers);
  for (const auto& [name, path] : Vhtctls()) {
    double t = Median(times[name]);
    std::printf("%-6s %-9s %-12s %9.2f %9.1f\n", set.name.c_str(), "http/1.1", name.c_str(), t,
                static_cast<double>(set.bytes) / 1048576.0 / t);
    std::printf("%-6s %-9s %s/ideal %.2f (ideal %.1f s: %.1f MiB at %d x %.0f B/s)\n",
                set.name.c_str(), "http/1.1", name.c_str(), t / ideal, ideal,
                static_cast<double>(set.bytes) / 1048576.0, kCappedTransfers, kCapPerTransfer);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only = argc > 1 ? argv[1] : "";
  vht::test::NginxServer nginx;
  std::string error;
  if (!nginx.Start(&error)) {
    std::fprintf(stderr, "nginx: %s\n", error.c_str());
    return 1;
  }
  std::string work = fs::path(nginx.root()).parent_path().string() + "/bench";
  fs::create_directories(work);
  std::fprintf(stderr, "making the data sets...\n");
  std::vector<Dataset> sets;
  if (only.empty() || only == "1g") sets.push_back(Publish("1g", OneGibFile(), nginx.root()));
  if (only.empty() || only == "mixed") sets.push_back(Publish("mixed", MixedRelease(), nginx.root()));

  struct Protocol {
    std::string name;
    std::string base;
    bool http1;
  };
  const Protocol protocols[] = {{"http/1.1", nginx.HttpUrl(), true},
                                {"https+h2", nginx.HttpsUrl(), false}};
  std::printf("%-6s %-9s %-12s %9s %9s %10s\n", "data", "protocol", "tool", "median s",
              "MiB/s", "peak MiB");
  if (only.empty() || only == "capped") {
    Dataset capped = Publish("capped", CappedRelease(), nginx.root());
    MeasureCapped(capped, nginx.HttpUrl(), nginx.CaFile(), work);
  }
  for (const Dataset& set : sets) {
    for (const Protocol& protocol : protocols) {
      std::vector<Tool> tools = Tools(nginx.CaFile(), protocol.http1);
      std::map<std::string, std::vector<double>> times;
      std::map<std::string, long> peaks;
      for (int round = 0; round < kRounds; ++round) {
        for (const Tool& tool : tools) {
          std::string dest = work + "/dest";
          fs::remove_all(dest);
          fs::create_directories(dest);
          Run run = Measure(tool.commands(set, protocol.base + set.name + "/", work), dest,
                            work + "/" + tool.name + ".log");
          if (!run.ok) std::fprintf(stderr, "%s failed, see %s.log\n", tool.name.c_str(), tool.name.c_str());
          times[tool.name].push_back(run.seconds);
          peaks[tool.name] = std::max(peaks[tool.name], run.peakKiB);
        }
      }
      for (const Tool& tool : tools) {
        double t = Median(times[tool.name]);
        std::printf("%-6s %-9s %-12s %9.2f %9.1f %10.1f\n", set.name.c_str(),
                    protocol.name.c_str(), tool.name.c_str(), t,
                    static_cast<double>(set.bytes) / 1048576.0 / t, peaks[tool.name] / 1024.0);
      }
      double ours = Median(times["vhtctl"]);
      std::printf("%-6s %-9s vhtctl/aria2c %.2f (goal <= 0.80)  vhtctl/curl+md5sum %.2f (goal <= 1.20)\n",
                  set.name.c_str(), protocol.name.c_str(), ours / Median(times["aria2c"]),
                  ours / Median(times["curl+md5sum"]));
      if (times.count("vhtctl-base") != 0) {
        std::printf("%-6s %-9s vhtctl/vhtctl-base %.2f\n", set.name.c_str(),
                    protocol.name.c_str(), ours / Median(times["vhtctl-base"]));
      }
      std::fflush(stdout);
    }
  }
  fs::remove_all(work);
  return 0;
}
