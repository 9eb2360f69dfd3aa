// pipeline_run HOME [--yes]: one headless launcher run on the launcher folder HOME, for
// tests that need the pipeline in a process of its own (to kill it, or to let the
// replacer wait for it). It runs the launcher stage, then the game stage as the game
// button does, and exits when that rests: 0 in the idle state, 1 in the exception
// state (the error line on stderr). Every question is answered no, or yes with --yes;
// agreeing to restart the launcher ends the run as the launcher's window does: once the
// pipeline has stopped, the replacer starts with a relaunch instead of the exit's work,
// and the run exits 3.
//
// On stdout: "state <type> <stage> <ms>" whenever the current state changes (ms since
// the start), and at the end "calls <type> <count>" for the file-system calls on files
// below HOME each game-stage state made. With VHT_KILL_STATE=<type> and
// VHT_KILL_CALL=<n> the process kills itself with SIGKILL just before the n-th such
// call of a game-stage state of that type (with VHT_KILL_PATH=<text>: of those calls on
// a path containing the text); "matching <count>" at the end says how many such calls
// a run that was not killed made. It runs under the path guard: a change outside the
// folder that holds HOME (the test's temporary folder) ends it with exit code 4.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "base/env.h"
#include "base/file_util.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/path_guard/path_guard.h"
#include "update/self_replacement.h"

namespace vht {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(2);
constexpr auto kLongestRun = std::chrono::minutes(2);

// Forwards every call to the POSIX Env, counting the calls of each game-stage state on
// files below the launcher folder (machine facts that reports read come and go with
// their timing) and dying at the one it is told to.
class CountingEnv : public Env {
 public:
  explicit CountingEnv(std::string home) : target_(Env::Default()), home_(std::move(home)) {
    const char* state = std::getenv("VHT_KILL_STATE");
    const char* call = std::getenv("VHT_KILL_CALL");
    const char* path = std::getenv("VHT_KILL_PATH");
    killState_ = state != nullptr ? std::atoi(state) : 0;
    killCall_ = call != nullptr ? std::atol(call) : 0;
    killPath_ = path != nullptr ? path : "";
  }
  void Watch(const LauncherContext* context) { context_ = context; }
  std::map<int32_t, long> Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  long Matching() const {
    std::lock_guard lock(mutex_);
    return matching_;
  }

  int Open(const std::string& path, int flags, mode_t mode) override {
    Count(path);
    return target_->Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, size_t size) override {
    Count(PathOf(fd));
    return target_->Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    Count(PathOf(fd));
    return target_->Write(fd, data, size);
  }
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override {
    Count(PathOf(fd));
    return target_->ReadAt(fd, buffer, size, offset);
  }
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override {
    Count(PathOf(fd));
    return target_->WriteAt(fd, data, size, offset);
  }
  off_t Seek(int fd, off_t offset, int whence) override {
    Count(PathOf(fd));
    return target_->Seek(fd, offset, whence);
  }
  bool Truncate(const std::string& path, off_t size) override {
    Count(path);
    return target_->Truncate(path, size);
  }
  bool Stat(int fd, struct stat* out) override {
    Count(PathOf(fd));
    return target_->Stat(fd, out);
  }
  bool ChangeMode(int fd, mode_t mode) override {
    Count(PathOf(fd));
    return target_->ChangeMode(fd, mode);
  }
  bool SyncData(int fd) override {
    Count(PathOf(fd));
    return target_->SyncData(fd);
  }
  bool StartWriteBack(int fd, off_t offset, off_t size) override {
    Count(PathOf(fd));
    return target_->StartWriteBack(fd, offset, size);
  }
  bool Close(int fd) override {
    Count(PathOf(fd));
    return target_->Close(fd);
  }
  bool Rename(const std::string& from, const std::string& to) override {
    Count(from + " " + to);
    return target_->Rename(from, to);
  }
  bool Unlink(const std::string& path) override {
    Count(path);
    return target_->Unlink(path);
  }
  bool MakeDirectory(const std::string& path, mode_t mode) override {
    Count(path);
    return target_->MakeDirectory(path, mode);
  }
  bool SyncDirectory(const std::string& path) override {
    Count(path);
    return target_->SyncDirectory(path);
  }
  bool FileSystemStats(const std::string& path, struct statvfs* out) override {
    Count(path);
    return target_->FileSystemStats(path, out);
  }

 private:
  static std::string PathOf(int fd) {
    char link[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
  }

  void Count(const std::string& path) {
    const LauncherContext* context = context_.load();
    if (context == nullptr || !path.starts_with(home_)) return;
    const StateSummary current = context->Pipeline()->current;
    if (!current.exists || !current.isGame) return;
    std::lock_guard lock(mutex_);
    ++counts_[current.type];
    if (current.type != killState_ || (!killPath_.empty() && path.find(killPath_) == std::string::npos)) return;
    if (++matching_ == killCall_) ::raise(SIGKILL);
  }

  Env* target_;
  const std::string home_;
  std::atomic<const LauncherContext*> context_{nullptr};
  mutable std::mutex mutex_;
  std::map<int32_t, long> counts_;
  int32_t killState_;
  long killCall_;
  std::string killPath_;
  long matching_ = 0;
};

int Run(const std::string& home, bool yes) {
  CountingEnv env(home);
  ScopedEnvOverride useEnv(&env);
  test::RecordingPrompter prompter;
  prompter.AnswerAtOnce(yes ? 1 : 0);
  std::atomic<bool> relaunching{false};
  std::atomic<bool> replaceOnRelaunch{false};
  PipelineHooks hooks;
  hooks.restartLauncher = [&](bool replaceLauncher) {
    replaceOnRelaunch = replaceLauncher;
    relaunching = true;
  };
  const auto start = std::chrono::steady_clock::now();
  int exitCode = 1;
  {
    test::LauncherRun run(home, &prompter, hooks);
    env.Watch(&run.context());
    StateSummary shown;
    bool gameStage = false;
    while (std::chrono::steady_clock::now() - start < kLongestRun) {
      const StateSummary now = run.context().Pipeline()->current;
      if (now.exists != shown.exists || now.type != shown.type || now.isGame != shown.isGame) {
        shown = now;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("state %d %d %lld\n", now.type, now.isGame ? 1 : 0, static_cast<long long>(ms.count()));
        std::fflush(stdout);
      }
      if (relaunching) {
        exitCode = 3;
        break;
      }
      const StateType rest = now.exists ? static_cast<StateType>(now.type) : StateType::kNone;
      if (rest == StateType::kEnterGame || rest == StateType::kException) {
        if (gameStage) {
          if (rest == StateType::kException) std::fprintf(stderr, "pipeline_run: %s\n", run.ErrorLine().c_str());
          exitCode = rest == StateType::kEnterGame ? 0 : 1;
          break;
        }
        gameStage = true;
        run.OnWorker([](Pipeline& p) {
          p.RestartUpdate(false, false);
          return 0;
        });
        continue;
      }
      std::this_thread::sleep_for(kPoll);
    }
    env.Watch(nullptr);
    run.host().Stop();
    if (!relaunching) {
      run.host().FinishExit();
    } else if (!LaunchReplacer(home, JoinPath(home, kLauncherExecutable), replaceOnRelaunch)) {
      std::fputs("pipeline_run: the replacer cannot be started\n", stderr);
      exitCode = 1;
    }
  }
  for (const auto& [type, count] : env.Counts()) std::printf("calls %d %ld\n", type, count);
  std::printf("matching %ld\n", env.Matching());
  for (const test::AskedQuestion& q : prompter.Asked()) {
    std::fprintf(stderr, "asked: %s %s %s\n", q.title.c_str(), q.content.c_str(), q.detail.c_str());
  }
  return exitCode;
}

}  // namespace
}  // namespace vht

int main(int argc, char** argv) {
  const bool yes = argc == 3 && std::string(argv[2]) == "--yes";
  if (argc != 2 && !yes) {
    std::fputs("usage: pipeline_run HOME [--yes]\n", stderr);
    return 2;
  }
  vht::test::InstallPathGuard([](const std::string& what) {
    std::fprintf(stderr, "pipeline_run: path guard: %s\n", what.c_str());
    std::_Exit(4);
  });
  vht::test::InstalledPathGuard()->Allow(vht::ParentFolder(argv[1]));
  return vht::Run(argv[1], yes);
}
