// Idle benchmark: the launcher core resting in the idle state with nothing to transfer.
// vhtctl update installs a small release from a loopback nginx, then rests; over the
// measured window its processor time (utime + stime of /proc/<pid>/stat) and its
// wake-ups (context switches of all its threads, from /proc/<pid>/task/*/status) are
// printed beside those of `sleep` over the same window, the floor. Goal: at most 0.2 %
// of one core.
//   bench_idle [SECONDS]     (default 60)
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file_util.h"
#include "support/update/served_release.h"
#include "servers/child_process.h"
#include "servers/nginx_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoalPercent = 0.2;

// What /proc tells about a process at one moment.
struct Sample {
  bool valid = false;
  long long cpuTicks = 0;  // utime + stime, in clock ticks
  long long switches = 0;  // voluntary and involuntary, over every thread
  std::chrono::steady_clock::time_point at;
};

Sample TakeSample(pid_t pid) {
  Sample sample;
  sample.at = std::chrono::steady_clock::now();
  std::string stat;
  if (!vht::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", &stat)) return sample;
  // Fields after the parenthesised name: state is field 3, utime 14 and stime 15.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return sample;
  sample.cpuTicks = std::stoll(fields[11]) + std::stoll(fields[12]);
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
          line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        sample.switches += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  sample.valid = true;
  return sample;
}

void PrintRow(const char* name, const Sample& from, const Sample& to) {
  const double seconds = std::chrono::duration<double>(to.at - from.at).count();
  const double cpuSeconds = static_cast<double>(to.cpuTicks - from.cpuTicks) / ::sysconf(_SC_CLK_TCK);
  std::printf("%-30s %8.0f %12.3f %10lld %12.2f\n", name, cpuSeconds * 1000, 100 * cpuSeconds / seconds,
              to.switches - from.switches, (to.switches - from.switches) / seconds);
}

bool WaitForText(const std::string& path, const std::string& text, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    std::string content;
    if (vht::ReadWholeFile(path, &content) && content.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: bench_idle [SECONDS]\n");
    return 2;
  }
  vht::test::NginxServer nginx;
  std::string error;
  if (!nginx.Start(&error)) {
    std::fprintf(stderr, "nginx: %s\n", error.c_str());
    return 1;
  }
  vht::test::ServeGameRelease(nginx,
                              {{"TARN.exe", vht::test::PseudoRandomBytes(65536, 1)},
                               {"TARN_Data/data.bin", vht::test::PseudoRandomBytes(4 << 20, 2)}},
                              "10080_1_2");
  vht::test::TempDir dir;
  dir.Write("launcher/save/setting.json", R"({"GateURLs": [")" + vht::test::GateUrl(nginx) +
                                              R"("], "TrackURL": ")" + nginx.HttpUrl() +
                                              R"(track/json_track"})");
  // The rest outlasts the window, so the window never sees the exit.
  const std::string rest = std::to_string(seconds + 10);
  const pid_t launcher = vht::test::SpawnProgram(
      {VHTCTL_PATH, "update", "--home", dir / "launcher", "--game-path", dir / "game", "--rest", rest},
      "/dev/null", dir / "vhtctl.err");
  if (launcher < 0 || !WaitForText(dir / "vhtctl.err", "resting in the idle state", 120)) {
    std::fprintf(stderr, "vhtctl update did not come to rest:\n%s\n", dir.Read("vhtctl.err").c_str());
    if (launcher > 0) ::kill(launcher, SIGTERM);
    return 1;
  }
  const pid_t sleeper = vht::test::SpawnProgram({"sleep", rest}, "/dev/null");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past sleep's own start-up

  std::fprintf(stderr, "measuring %d s ...\n", seconds);
  const Sample launcherFrom = TakeSample(launcher), sleeperFrom = TakeSample(sleeper);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const Sample launcherTo = TakeSample(launcher), sleeperTo = TakeSample(sleeper);
  if (!launcherFrom.valid || !launcherTo.valid || !sleeperFrom.valid || !sleeperTo.valid) {
    std::fprintf(stderr, "a process ended during the window\n");
    return 1;
  }

  std::printf("idle for %d s after a first install (clock tick %ld ms)\n", seconds,
              1000 / ::sysconf(_SC_CLK_TCK));
  std::printf("%-30s %8s %12s %10s %12s\n", "process", "cpu ms", "% of a core", "wake-ups",
              "wake-ups/s");
  PrintRow("vhtctl update (idle state)", launcherFrom, launcherTo);
  PrintRow("sleep (floor)", sleeperFrom, sleeperTo);
  const double ticks = static_cast<double>(launcherTo.cpuTicks - launcherFrom.cpuTicks);
  const double percent = 100 * ticks / ::sysconf(_SC_CLK_TCK) / seconds;
  std::printf("goal: at most %.1f %% of one core: %s\n", kGoalPercent,
              percent <= kGoalPercent ? "met" : "NOT met");

  const int launcherExit = vht::test::WaitProgram(launcher);
  vht::test::WaitProgram(sleeper);
  if (launcherExit != 0) {
    std::fprintf(stderr, "vhtctl update exited with %d:\n%s\n", launcherExit,
                 dir.Read("vhtctl.err").c_str());
    return 1;
  }
  return 0;
}
