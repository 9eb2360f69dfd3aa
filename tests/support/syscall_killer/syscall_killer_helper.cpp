// syscall_killer_helper: a command for syscall_killer's test (helper_plan.h lists its
// modes and calls). In "plan" mode it first shows that signals reach it and its child
// as without a tracer: a SIGUSR1 it raises runs its handler, and its child stops on
// SIGSTOP, stays stopped while the helper's threads work and goes on after SIGCONT.
// Exit codes: 0 done, 2 bad usage, 5 the handler did not run, 6 the child's stop or
// continuation was not seen, 7 a file call failed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "support/syscall_killer/helper_plan.h"

extern char** environ;

namespace vht::test {
namespace {

constexpr int kUsageExit = 2;
constexpr int kNoHandlerExit = 5;
constexpr int kNoStopExit = 6;
constexpr int kFileCallExit = 7;

volatile sig_atomic_t handled = 0;

void AppendPid(const std::string& folder) {
  const int fd = ::open((folder + "/" + kPidsFile).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const std::string line = std::to_string(::getpid()) + "\n";
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

// Makes one planned call the way its actor names paths: `base` is the run's folder
// for absolute paths, `dirfd` a descriptor of it; the child works in that folder.
bool Make(const PlannedCall& call, const std::string& base, int dirfd) {
  const bool absolute = call.actor == Actor::kThreadA;
  const std::string path = absolute ? base + "/" + call.path : call.path;
  const std::string target = absolute ? base + "/" + call.target : call.target;
  const int at = call.actor == Actor::kThreadB ? dirfd : AT_FDCWD;
  switch (call.op) {
    case FileOp::kRename:
      return at == AT_FDCWD ? ::rename(path.c_str(), target.c_str()) == 0
                            : ::renameat(at, path.c_str(), at, target.c_str()) == 0;
    case FileOp::kUnlink:
      return at == AT_FDCWD ? ::unlink(path.c_str()) == 0 : ::unlinkat(at, path.c_str(), 0) == 0;
    case FileOp::kRmdir:
      return at == AT_FDCWD ? ::rmdir(path.c_str()) == 0 : ::unlinkat(at, path.c_str(), AT_REMOVEDIR) == 0;
    case FileOp::kMkdir:
      return ::mkdirat(at, path.c_str(), 0755) == 0;
    case FileOp::kCreate: {
      const int fd = ::openat(at, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const bool made = fd >= 0 && ::write(fd, "x", 1) == 1 && ::fsync(fd) == 0;
      if (fd >= 0) ::close(fd);
      return made;
    }
  }
  return false;
}

// The two threads make their calls in the plan's order, each waiting for its turn (the
// plan starts with every thread call).
bool MakeThreadCalls(const std::string& base) {
  const int dirfd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
  std::mutex mutex;
  std::condition_variable turn;
  size_t next = 0;
  bool failed = false;
  auto run = [&](Actor actor) {
    const std::vector<PlannedCall>& plan = HelperPlan();
    for (size_t i = 0; i < plan.size() && plan[i].actor != Actor::kChild; ++i) {
      if (plan[i].actor != actor) continue;
      std::unique_lock lock(mutex);
      turn.wait(lock, [&] { return next == i; });
      failed = !Make(plan[i], base, dirfd) || failed;
      next = i + 1;
      turn.notify_all();
    }
  };
  std::thread a(run, Actor::kThreadA);
  std::thread b(run, Actor::kThreadB);
  a.join();
  b.join();
  ::close(dirfd);
  return !failed;
}

pid_t StartChild(const std::string& self, const std::string& base) {
  const std::string parent = std::to_string(::getpid());
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("child"), const_cast<char*>(base.c_str()),
                  const_cast<char*>(parent.c_str()), nullptr};
  pid_t pid = -1;
  return ::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The child's state letter in /proc: 'T' stopped, 't' stopped while traced.
char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '?';
}

bool Stop(pid_t child) {
  int status = 0;
  return ::kill(child, SIGSTOP) == 0 && ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

bool Continue(pid_t child) {
  int status = 0;
  return ::kill(child, SIGCONT) == 0 && ::waitpid(child, &status, WCONTINUED) == child && WIFCONTINUED(status);
}

int RunPlan(const std::string& self, const std::string& base) {
  AppendPid(base);
  ::signal(SIGUSR1, [](int) { handled = 1; });
  ::raise(SIGUSR1);
  if (handled == 0) return kNoHandlerExit;
  // The child stays stopped, as its parent sees it, while the threads make their calls.
  const pid_t child = StartChild(self, base);
  if (child < 0 || !Stop(child)) return kNoStopExit;
  const bool made = MakeThreadCalls(base);
  const char state = StateOf(child);
  if ((state != 'T' && state != 't') || !Continue(child)) return kNoStopExit;
  return made ? 0 : kFileCallExit;
}

void WaitForExit(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return;  // already gone
  pollfd ready{pidfd, POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
  ::close(pidfd);
}

int RunChild(const std::string& base, pid_t parent) {
  AppendPid(base);
  WaitForExit(parent);
  if (::chdir(base.c_str()) != 0) return kFileCallExit;
  bool failed = false;
  for (const PlannedCall& call : HelperPlan()) {
    if (call.actor == Actor::kChild) failed = !Make(call, base, AT_FDCWD) || failed;
  }
  return failed ? kFileCallExit : 0;
}

int Hang(const std::string& self, const std::string& base, int depth) {
  AppendPid(base);
  if (depth > 0) {
    const std::string next = std::to_string(depth - 1);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("hang"), const_cast<char*>(base.c_str()),
                    const_cast<char*>(next.c_str()), nullptr};
    pid_t pid = -1;
    ::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
  }
  for (;;) ::pause();
}

}  // namespace
}  // namespace vht::test

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  if (argc == 3 && mode == "plan") return vht::test::RunPlan(argv[0], argv[2]);
  if (argc == 4 && mode == "child") return vht::test::RunChild(argv[2], static_cast<pid_t>(std::atol(argv[3])));
  if (argc == 4 && mode == "hang") return vht::test::Hang(argv[0], argv[2], std::atoi(argv[3]));
  std::fputs("usage: syscall_killer_helper plan FOLDER | child FOLDER PARENT | hang FOLDER DEPTH\n", stderr);
  return vht::test::kUsageExit;
}
