/*
 * Starts child programs without a shell and reaps them. SpawnProgram uses posix_spawnp with stdin
 * from /dev/null and output appended to log files. SpawnAnnouncing forks and execs a child that is
 * handed a pipe's write end, then reads the child's first line back. WaitProgram turns a wait4
 * status into one exit code.
 */
#include "servers/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace vht::test {

pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& logPath,
                   const std::string& errorLogPath) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  if (errorLogPath.empty()) {
    // With no error log, stderr becomes a copy of the stdout descriptor, so both append to the
    // same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errorLogPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

pid_t SpawnAnnouncing(const std::function<std::vector<std::string>(int fd)>& arguments, int timeoutMs,
                      std::string* line) {
  line->clear();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  // The pipe is not close-on-exec, so the write end's number stays valid in the child after
  // execvp.
  std::vector<std::string> args = arguments(pipeFds[1]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  pollfd waiting{pipeFds[0], POLLIN, 0};
  // Each byte gets its own timeoutMs wait. A closed pipe, a failed read or a newline ends the
  // line, and the newline is not stored.
  while (pid > 0 && ::poll(&waiting, 1, timeoutMs) == 1) {
    char c = 0;
    if (::read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
    line->push_back(c);
  }
  ::close(pipeFds[0]);
  return pid;
}

int WaitProgram(pid_t pid, struct rusage* usage) {
  int status = 0;
  struct rusage ignored {};
  pid_t done;
  do {
    done = ::wait4(pid, &status, 0, usage != nullptr ? usage : &ignored);
  } while (done < 0 && errno == EINTR);
  if (done != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a child killed by SIGKILL (9) yields 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& logPath) {
  pid_t pid = SpawnProgram(argv, logPath);
  return pid > 0 && WaitProgram(pid) == 0;
}

}  // namespace vht::test
