/*
 * Starts programs with posix_spawnp, running files that start with "MZ" through a runner when one
 * is configured, and watches them by pid. StartProcess builds the argument vector and an
 * environment in which extra entries replace inherited ones of the same name. IsProcessAlive,
 * ReapWhenExited and WaitForProcessExit can all reap a child with waitpid; once one of them has
 * reaped it, the others treat it as gone.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace vht::platform {

bool AllowExecution(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const mode_t mode = info.st_mode & 07777;
  // Copies each read bit onto the execute bit of the same class: 0644 gives 0644 | 0111 = 0755,
  // and 0600 gives 0700.
  const mode_t wanted = mode | ((mode & 0444) >> 2);
  // chmod runs only when a bit would change, so a file that is already executable passes even
  // where chmod would fail.
  return wanted == mode || ::chmod(path.c_str(), wanted) == 0;
}

bool IsWindowsExecutable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char mark[2] = {};
  // A file shorter than two bytes does not count as Windows.
  bool windows = ::read(fd, mark, 2) == 2 && mark[0] == 'M' && mark[1] == 'Z';
  ::close(fd);
  return windows;
}

int64_t StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                     const ProcessOptions& options, std::string* error) {
  std::vector<std::string> argv;
  if (!options.windowsRunner.empty() && IsWindowsExecutable(program))
    argv.push_back(options.windowsRunner);
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // The pointers point into argv's strings, so argv must stay alive until the spawn.
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  // An entry of extraEnvironment replaces an inherited one of the same name.
  std::vector<std::string> extra = options.extraEnvironment;
  // Compares the part before '=', or the whole entry when it has none.
  auto overridden = [&extra](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& e : extra) {
      if (std::string_view(e).substr(0, e.find('=')) == name) return true;
    }
    return false;
  };
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) environment.push_back(*e);
  }
  for (auto& e : extra) environment.push_back(e.data());
  environment.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp only searches PATH for a bare name such as "wine"; a path with a
  // slash is used as it is.
  int rc = ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return -1;
  }
  return pid;
}

bool IsProcessAlive(int64_t pid) {
  if (pid <= 0) return false;
  int status = 0;
  // Once the child is reaped here, its pid no longer answers kill.
  if (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == pid) return false;  // our child, now reaped
  // EPERM means the process exists but may not be signalled by us.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void ReapWhenExited(int64_t pid) {
  std::thread([pid] {
    // Retries only on EINTR; any other failure, such as a pid that is already reaped, ends the
    // thread.
    while (::waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool WaitForProcessExit(int64_t pid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The pidfd becomes readable when the process exits, so no polling is needed; when pidfd_open
  // fails, the 20 ms loop below is used instead.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd >= 0) {
    pollfd p = {pidfd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeoutMs);
    ::close(pidfd);
    if (ready > 0) {
      ::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG);
      return true;
    }
    // On a timeout or a failed poll, a last liveness check decides.
    return !IsProcessAlive(pid);
  }
  while (IsProcessAlive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace vht::platform
