// Start-up benchmark, on a private X server (Xvfb) against a release served by a
// loopback nginx, with the game installed (vhtctl update) and a static activity page:
//  1. process start to the first painted frame of the launcher's main window, beside a
//     bare Qt window of the same size painting the same pictures and texts with one
//     QPainter (the floor; goal: the launcher at most 1.5 times it), and beside the
//     same bare window with the texts alone on a plain fill; medians of the rounds;
//  2. the launcher resting with its window shown and the web view on: processor time of its whole process
//     tree (the web engine's helpers included) over the window, from /proc, beside
//     `sleep` (goal: at most 1 % of one core).
//   bench_startup [ROUNDS] [IDLE_SECONDS]     (defaults 7 and 60)
// Build it in a release configuration: the figures of a sanitized build mean little.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "support/update/served_release.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "servers/xvfb_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr double kStartGoal = 1.5;
constexpr double kIdleGoalPercent = 1.0;
constexpr auto kFrameTimeout = std::chrono::seconds(60);

int64_t MonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Parent and processor ticks (utime + stime) of every process.
struct ProcessInfo {
  pid_t parent = 0;
  long long ticks = 0;
};
std::map<pid_t, ProcessInfo> ReadProcesses() {
  std::map<pid_t, ProcessInfo> processes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    if (!vht::ReadWholeFile(entry.path() / "stat", &stat) || stat.rfind(')') == std::string::npos) continue;
    // After the parenthesised name: state, ppid (field 4), ..., utime 14, stime 15.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 13) continue;
    processes[std::stoi(name)] = {std::stoi(fields[1]), std::stoll(fields[11]) + std::stoll(fields[12])};
  }
  return processes;
}

// `root` and every process below it.
std::vector<pid_t> Tree(pid_t root, const std::map<pid_t, ProcessInfo>& processes) {
  std::vector<pid_t> tree = {root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, info] : processes) {
      if (info.parent == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

void KillTree(pid_t root) {
  for (pid_t pid : Tree(root, ReadProcesses())) ::kill(pid, SIGKILL);
  vht::test::WaitProgram(root);
}

// Starts `argv` and waits for its "first-frame" line; the milliseconds from the start,
// or -1. The program keeps running; its pid goes to `pid`.
double TimeToFirstFrame(const std::vector<std::string>& argv, const std::string& log, pid_t* pid) {
  fs::remove(log);
  const int64_t started = MonotonicNs();
  *pid = vht::test::SpawnProgram(argv, log, log + ".err");
  const auto until = std::chrono::steady_clock::now() + kFrameTimeout;
  while (*pid > 0 && std::chrono::steady_clock::now() < until) {
    std::string text;
    size_t at = vht::ReadWholeFile(log, &text) ? text.find("first-frame ") : std::string::npos;
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      return static_cast<double>(std::stoll(text.substr(at + 12)) - started) / 1e6;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool Fail(const std::string& what, const vht::test::TempDir& dir, const char* log) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), dir.Read(log).c_str());
  return false;
}

struct Bench {
  vht::test::NginxServer nginx;
  vht::test::XvfbServer xvfb;
  vht::test::TempDir dir;
  std::string home = dir / "launcher";

  bool SetUp() {
    std::string error;
    if (!nginx.Start(&error) || !xvfb.Start(1600, 900, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    vht::test::ServeGameRelease(nginx,
                                {{"TARN.exe", vht::test::PseudoRandomBytes(65536, 1)},
                                 {"TARN_Data/data.bin", vht::test::PseudoRandomBytes(4 << 20, 2)}},
                                "10080_1_2");
    nginx.Write("activity/index.html",
                "<!doctype html><html><body style=\"background:#111;color:#eee\">"
                "<h1>Season of the North</h1><p>A static page.</p></body></html>");
    dir.Write("launcher/save/setting.json", R"({"GateURLs": [")" + vht::test::GateUrl(nginx) +
                                                R"("], "ActivityURL": ")" + nginx.HttpUrl() +
                                                R"(activity/index.html"})");
    ::mkdir((dir / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!vht::CopyFileOver(LAUNCHER_PATH, home + "/launcher")) return false;
    // The browser runtime's folder with its plugin beside the launcher turns the web view on.
    vht::CreateDirectoryTree(home + "/cef");
    if (!vht::CopyFileOver(WEB_VIEW_PLUGIN_PATH, home + "/cef/libvht_web_view.so")) return false;
    // The game is installed, so the launcher comes to rest in the idle state.
    if (!vht::test::RunProgram({VHTCTL_PATH, "update", "--home", home, "--game-path", dir / "game"},
                               dir / "install.log")) {
      return Fail("vhtctl update failed", dir, "install.log");
    }
    return true;
  }

  // One start of `argv` to its first frame, added to `times`; false when nothing was painted.
  bool TimeOneStart(const std::vector<std::string>& argv, const std::string& log, std::vector<double>* times) {
    pid_t pid = -1;
    const double ms = TimeToFirstFrame(argv, dir / log, &pid);
    if (pid > 0) KillTree(pid);
    if (ms < 0) return Fail(argv[0] + " painted nothing", dir, (log + ".err").c_str());
    times->push_back(ms);
    return true;
  }

  bool MeasureStart(int rounds) {
    std::vector<double> plain, picture, launcher;
    ::setenv("VHT_JOURNEY_FIRST_FRAME", "1", 1);
    for (int round = 0; round < rounds; ++round) {
      if (!TimeOneStart({BARE_WINDOW_PATH}, "plain.log", &plain) ||
          !TimeOneStart({BARE_WINDOW_PATH, PACK_IMAGES_PATH}, "picture.log", &picture) ||
          !TimeOneStart({home + "/launcher"}, "launcher.log", &launcher)) {
        return false;
      }
    }
    const double ours = Median(launcher);
    const double ratio = ours / Median(picture);
    std::printf("first painted frame, median of %d rounds\n", rounds);
    std::printf("  %-34s %7.1f ms   launcher/this %.2f\n", "bare Qt window, texts only", Median(plain),
                ours / Median(plain));
    std::printf("  %-34s %7.1f ms   launcher/this %.2f (goal <= %.1f): %s\n", "bare Qt window, same picture",
                Median(picture), ratio, kStartGoal, ratio <= kStartGoal ? "met" : "NOT met");
    std::printf("  %-34s %7.1f ms\n", "launcher main window", ours);
    return true;
  }

  bool MeasureIdle(int seconds) {
    pid_t launcher = -1;
    if (TimeToFirstFrame({home + "/launcher"}, dir / "idle.log", &launcher) < 0) {
      if (launcher > 0) KillTree(launcher);
      return Fail("the launcher painted nothing", dir, "idle.log.err");
    }
    // The launcher stage, the activity page's load and the web engine's start settle.
    std::this_thread::sleep_for(std::chrono::seconds(15));
    const pid_t sleeper = vht::test::SpawnProgram({"sleep", std::to_string(seconds + 5)}, "/dev/null");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = ReadProcesses();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = ReadProcesses();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    auto percent = [&](pid_t root, size_t* count) {
      long long ticks = 0;
      std::vector<pid_t> tree = Tree(root, after);
      for (pid_t pid : tree) {
        auto was = before.find(pid);
        ticks += after.at(pid).ticks - (was == before.end() ? 0 : was->second.ticks);
      }
      *count = tree.size();
      return 100.0 * static_cast<double>(ticks) / ::sysconf(_SC_CLK_TCK) / elapsed;
    };
    size_t launcherProcesses = 0, sleeperProcesses = 0;
    const double ours = percent(launcher, &launcherProcesses);
    const double floor = percent(sleeper, &sleeperProcesses);
    KillTree(launcher);
    KillTree(sleeper);
    std::printf("resting with the window shown for %d s (clock tick %ld ms)\n", seconds,
                1000 / ::sysconf(_SC_CLK_TCK));
    std::printf("  %-28s %8.3f %% of a core (%zu processes)\n", "launcher process tree", ours,
                launcherProcesses);
    std::printf("  %-28s %8.3f %% of a core\n", "sleep (floor)", floor);
    std::printf("  goal: at most %.1f %%: %s\n", kIdleGoalPercent, ours <= kIdleGoalPercent ? "met" : "NOT met");
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  if (rounds <= 0 || seconds <= 0) {
    std::fprintf(stderr, "usage: bench_startup [ROUNDS] [IDLE_SECONDS]\n");
    return 2;
  }
  Bench bench;
  if (!bench.SetUp() || !bench.MeasureStart(rounds) || !bench.MeasureIdle(seconds)) return 1;
  return 0;
}
