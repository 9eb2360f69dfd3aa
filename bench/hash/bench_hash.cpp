// Hashing benchmark: our folder hasher (in this process, default helpers = one per core)
// against md5sum (`find -type f -print0 | xargs -0 md5sum`, the single-process peer) on
// the same 2 GiB installation of mixed sizes, and against reading the files alone
// (the same walk with cat to /dev/null), the floor for a cold cache. Each tool runs once to warm the page cache,
// then three rounds alternate them and the medians count; then the same with the page
// cache dropped before every run, when the system lets us. Prints wall times, the ratio
// ours / md5sum, processor times (which a busy machine disturbs less than wall times: on
// two idle cores ours should take about half its processor time as wall time), our peak
// memory and the load average around each part.
//   bench_hash [PARENT_FOLDER]     (default: the system's temporary folder)
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "support/random_bytes.h"
#include "update/folder_hasher.h"
#include "update/version_map_tools.h"

namespace {

namespace fs = std::filesystem;
using vht::VersionMap;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kInstallationBytes = int64_t{2} << 30;
constexpr int kRounds = 3;

struct File {
  std::string path;
  int64_t size;
};

// Sizes spread evenly on a log scale between `low` and `high`, from a fixed seed.
class LogScale {
 public:
  int64_t Next(int64_t low, int64_t high) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    double u = static_cast<double>(state_ >> 11) / 9007199254740992.0;
    return static_cast<int64_t>(std::exp(std::log(low) + u * (std::log(high) - std::log(low))));
  }

 private:
  uint64_t state_ = 42;
};

// 6000 small files (1 KiB to 256 KiB, every 50th empty) in 200 folders two levels deep,
// 48 bundles of 1 to 64 MiB, and three equal archives that fill the rest up to 2 GiB.
std::vector<File> MixedInstallation() {
  std::vector<File> files;
  LogScale scale;
  int64_t bytes = 0;
  for (int i = 0; i < 6000; ++i) {
    int64_t size = i % 50 == 0 ? 0 : scale.Next(1024, 256 * 1024);
    files.push_back({"Data/assets_" + std::to_string(i % 20) + "/part_" + std::to_string(i % 10) +
                         "/asset_" + std::to_string(i) + ".res",
                     size});
    bytes += size;
  }
  for (int i = 0; i < 48; ++i) {
    int64_t size = scale.Next(kMiB, 64 * kMiB);
    files.push_back({"Data/bundles/bundle_" + std::to_string(i) + ".unity3d", size});
    bytes += size;
  }
  int64_t rest = kInstallationBytes - bytes;
  for (int i = 0; i < 3; ++i) {
    files.push_back({"Data/archive_" + std::to_string(i) + ".pak", rest / 3 + (i == 0 ? rest % 3 : 0)});
  }
  files.push_back({"TARN.exe", 0});  // the walk meets an empty file at the top as well
  return files;
}

void PrintMix(const std::vector<File>& files) {
  struct Band {
    const char* name;
    int64_t low, high;  // sizes in [low, high)
    int count = 0;
    int64_t bytes = 0;
  };
  Band bands[] = {{"empty", 0, 1}, {"1 KiB - 256 KiB", 1, kMiB}, {"1 MiB - 64 MiB", kMiB, 65 * kMiB},
                  {"above 64 MiB", 65 * kMiB, INT64_MAX}};
  for (const File& file : files) {
    for (Band& band : bands) {
      if (file.size >= band.low && file.size < band.high) {
        ++band.count;
        band.bytes += file.size;
      }
    }
  }
  std::printf("installation: %zu files, %.1f MiB\n", files.size(), kInstallationBytes / double(kMiB));
  for (const Band& band : bands) {
    std::printf("  %-16s %5d files %9.1f MiB\n", band.name, band.count, band.bytes / double(kMiB));
  }
}

// Writes every file from a pool of pseudo-random bytes, each from its own offset.
void WriteInstallation(const std::string& root, const std::vector<File>& files) {
  const std::string pool = vht::test::PseudoRandomBytes(static_cast<size_t>(64 * kMiB), 7);
  size_t offset = 0;
  for (const File& file : files) {
    fs::path path = fs::path(root) / file.path;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    offset = (offset + 4099 * 1021) % pool.size();
    for (int64_t left = file.size; left > 0;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(pool.size() - offset)));
      out.write(pool.data() + offset, static_cast<std::streamsize>(n));
      left -= static_cast<int64_t>(n);
      offset = (offset + n) % pool.size();
    }
  }
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Drops the page cache after writing back dirty pages; false (with the reason) when not allowed.
bool DropPageCache(std::string* reason) {
  ::sync();
  std::FILE* control = std::fopen("/proc/sys/vm/drop_caches", "w");
  bool dropped = control != nullptr && std::fputs("3\n", control) >= 0;
  if (control != nullptr && std::fclose(control) != 0) dropped = false;
  if (!dropped) *reason = std::strerror(errno);
  return dropped;
}

// Resets the peak resident size of this process, so that the next reading is our hasher's.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

long PeakMemoryKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// User and system seconds of this process (`who` = RUSAGE_SELF) or of its waited-for
// descendants (RUSAGE_CHILDREN).
double CpuSeconds(int who) {
  struct rusage usage {};
  ::getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

// `cpuOf` says whose processor time the run spends: RUSAGE_SELF or RUSAGE_CHILDREN.
Timing Time(int cpuOf, const std::function<void()>& run) {
  double cpuBefore = CpuSeconds(cpuOf);
  auto start = std::chrono::steady_clock::now();
  run();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          CpuSeconds(cpuOf) - cpuBefore};
}

struct Tools {
  std::string root;
  std::string md5sumOutput;
  int64_t progressReports = 0;
  VersionMap map;

  void Ours(int threads) {
    vht::HashOptions options;
    options.threads = threads;
    options.onProgress = [this](const vht::HashProgress&) { ++progressReports; };
    map.clear();
    vht::HashFiles(root, vht::RelativeFilesBelow(root, ""), &map, options);
  }

  void Md5sum() { Walk("md5sum > '" + md5sumOutput + "'"); }
  void ReadOnly() { Walk("cat > /dev/null"); }

  // Runs `tool` over every file below the root, as one process takes them in turn.
  void Walk(const std::string& tool) {
    std::string command = "cd '" + root + "' && find . -type f -print0 | xargs -0 " + tool;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "%s failed\n", tool.c_str());
  }

  // Whether our last map and md5sum's last output name the same files with the same digests.
  bool Agree() const {
    std::ifstream in(md5sumOutput);
    std::string line;
    size_t lines = 0;
    for (; std::getline(in, line); ++lines) {
      auto entry = map.find(line.substr(36));  // "<md5>  ./<path>"
      if (entry == map.end() || entry->second.md5 != line.substr(0, 32)) return false;
    }
    return lines == map.size();
  }
};

// The median wall time and the median processor time of the runs.
Timing Median(std::vector<Timing> runs) {
  auto middle = [&](auto field) {
    std::vector<double> values;
    for (const Timing& run : runs) values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {middle(&Timing::wall), middle(&Timing::cpu)};
}

struct Figures {
  Timing ours;
  Timing md5sum;
  Timing readOnly;
};

// Three rounds alternating the tools, `before` running ahead of every single run.
Figures MedianRounds(Tools& tools, const std::function<void()>& before) {
  std::vector<Timing> ours, md5sum, readOnly;
  for (int round = 0; round < kRounds; ++round) {
    before();
    ours.push_back(Time(RUSAGE_SELF, [&] { tools.Ours(0); }));
    before();
    md5sum.push_back(Time(RUSAGE_CHILDREN, [&] { tools.Md5sum(); }));
    before();
    readOnly.push_back(Time(RUSAGE_CHILDREN, [&] { tools.ReadOnly(); }));
  }
  return {Median(ours), Median(md5sum), Median(readOnly)};
}

void PrintFigures(const char* cache, const Figures& figures, const std::string& load) {
  double ratio = figures.ours.wall / figures.md5sum.wall;
  std::printf("%-6s ours %7.2f s   md5sum %7.2f s   ours/md5sum %.3f (1/%.2f)   load %s\n", cache,
              figures.ours.wall, figures.md5sum.wall, ratio, 1 / ratio, load.c_str());
  std::printf("       read only %.2f s, ours/read only %.3f\n", figures.readOnly.wall,
              figures.ours.wall / figures.readOnly.wall);
  std::printf("       processor time: ours %.2f s, md5sum %.2f s, read only %.2f s\n", figures.ours.cpu,
              figures.md5sum.cpu, figures.readOnly.cpu);
}

void PrintGoal(const char* what, double ratio, double goal) {
  std::printf("goal: %s <= %.2f: %.3f, %s\n", what, goal, ratio, ratio <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  std::string parent = argc > 1 ? argv[1] : fs::temp_directory_path().string();
  std::string work = parent + "/vht-bench-hash-XXXXXX";
  if (::mkdtemp(work.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a folder in %s\n", parent.c_str());
    return 1;
  }
  Tools tools;
  tools.root = work + "/installation";
  tools.md5sumOutput = work + "/md5sum.txt";
  std::vector<File> files = MixedInstallation();
  std::fprintf(stderr, "writing the installation to %s ...\n", tools.root.c_str());
  WriteInstallation(tools.root, files);
  ::sync();
  PrintMix(files);
  std::printf("cores: %u; ours uses one helper thread per core\n\n", std::thread::hardware_concurrency());

  // Warm: one run of each fills the page cache and checks that both agree.
  tools.Md5sum();
  ResetPeakMemory();
  Timing single = Time(RUSAGE_SELF, [&] { tools.Ours(1); });
  bool agree = tools.Agree();
  std::string load = LoadAverage();
  Figures warm = MedianRounds(tools, [] {});
  load += " -> " + LoadAverage();
  agree = agree && tools.Agree();
  PrintFigures("warm", warm, load);
  std::printf("       ours with one helper %.2f s (%.3f of md5sum); ours peak memory %.1f MiB, "
              "%lld progress reports in %d runs; maps agree with md5sum: %s\n",
              single.wall, single.wall / warm.md5sum.wall, PeakMemoryKiB() / 1024.0,
              static_cast<long long>(tools.progressReports), kRounds + 1, agree ? "yes" : "NO");

  std::string reason;
  std::optional<Figures> cold;
  if (DropPageCache(&reason)) {
    load = LoadAverage();
    cold = MedianRounds(tools, [] {
      std::string ignored;
      DropPageCache(&ignored);
    });
    PrintFigures("cold", *cold, load + " -> " + LoadAverage());
  } else {
    std::printf("cold   not measured: dropping the page cache was refused (%s)\n", reason.c_str());
  }
  PrintGoal("warm ours/md5sum", warm.ours.wall / warm.md5sum.wall, 0.25);
  if (cold) PrintGoal("cold ours/read only", cold->ours.wall / cold->readOnly.wall, 1.15);
  fs::remove_all(work);
  return agree ? 0 : 1;
}
