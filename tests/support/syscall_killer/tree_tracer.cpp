#include "support/syscall_killer/tree_tracer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vht::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kTraceOptions = PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                                   PTRACE_O_TRACEEXEC | PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL;
// While the tree dies, how often the wait for its last exits looks again (a lost
// wake-up costs this much, never a hang).
constexpr auto kDyingRecheck = std::chrono::seconds(1);

bool IsStopSignal(int signal) {
  return signal == SIGSTOP || signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU;
}

bool IsBelow(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

// Lets a stopped tracee run on, delivering `signal` (0: none). A tracee killed meanwhile
// is gone; its exit is still to be reaped.
void Resume(pid_t pid, int signal) { ::ptrace(PTRACE_CONT, pid, nullptr, signal); }

std::string Describe(const TrappedCall& call, pid_t pid) {
  std::string text = call.name;
  for (const std::string& path : call.paths) text += " " + (path.empty() ? std::string("?") : path);
  return text + " pid " + std::to_string(pid);
}

// What the child needs between fork and exec, prepared before the fork.
struct ChildPlan {
  std::vector<char*> argv;
  std::vector<sock_filter> program;
  sigset_t signalMask;
  struct sigaction childSignalAction;
  int gate;    // read end: one byte once the tracer has seized the child
  int report;  // write end: errno when the command cannot be started
};

// The child: waits until it is traced, asks for its calls to be trapped, then becomes
// the command with the signal mask and SIGCHLD handling it had before.
[[noreturn]] void RunChild(ChildPlan& plan) {
  char go = 0;
  if (::read(plan.gate, &go, 1) != 1) ::_exit(127);  // the tracer gave up
  ::sigaction(SIGCHLD, &plan.childSignalAction, nullptr);
  ::sigprocmask(SIG_SETMASK, &plan.signalMask, nullptr);
  if (InstallTrapProgram(plan.program)) ::execvp(plan.argv[0], plan.argv.data());
  const int error = errno;
  (void)!::write(plan.report, &error, sizeof error);
  ::_exit(127);
}

class TreeTracer {
 public:
  explicit TreeTracer(const TraceRequest& request)
      : request_(request), deadline_(Clock::now() + std::chrono::seconds(request.timeoutSeconds)) {
    sigemptyset(&childSignal_);
    sigaddset(&childSignal_, SIGCHLD);
  }

  TraceResult Run() {
    if (!Start()) return result_;
    result_.end = TraceEnd::kCompleted;
    while (WaitForChange()) {
    }
    int error = 0;
    if (::read(report_, &error, sizeof error) == sizeof error) {
      result_.end = TraceEnd::kFailed;
      result_.error = "cannot run " + request_.argv[0] + ": " + std::strerror(error);
    }
    ::close(report_);
    return result_;
  }

 private:
  // Starts the command as a seized child; SIGCHLD stays blocked from here on so that
  // the loop can wait for it with a time limit.
  bool Start() {
    ChildPlan plan;
    for (const std::string& arg : request_.argv) plan.argv.push_back(const_cast<char*>(arg.c_str()));
    plan.argv.push_back(nullptr);
    plan.program = TrapProgram(request_.groups);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    int gate[2], report[2];
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0 ||
        ::sigaction(SIGCHLD, &defaultAction, &plan.childSignalAction) != 0 ||
        ::sigprocmask(SIG_BLOCK, &childSignal_, &plan.signalMask) != 0 || ::pipe2(gate, O_CLOEXEC) != 0 ||
        ::pipe2(report, O_CLOEXEC) != 0) {
      return Fail("cannot prepare the child");
    }
    plan.gate = gate[0];
    plan.report = report[1];
    root_ = ::fork();
    if (root_ < 0) return Fail("fork");
    if (root_ == 0) {
      ::close(gate[1]);
      ::close(report[0]);
      RunChild(plan);
    }
    ::close(gate[0]);
    ::close(report[1]);
    report_ = report[0];
    if (::ptrace(PTRACE_SEIZE, root_, nullptr, kTraceOptions) != 0) {
      const bool failed = Fail("ptrace");
      ::close(gate[1]);
      ::waitpid(root_, nullptr, 0);
      return failed;
    }
    tracees_.insert(root_);
    const bool released = ::write(gate[1], "x", 1) == 1;
    ::close(gate[1]);
    return released || Fail("cannot release the child");
  }

  bool Fail(const char* what) {
    result_.end = TraceEnd::kFailed;
    result_.error = std::string(what) + ": " + std::strerror(errno);
    return false;
  }

  // Handles the next change of a tracee; false once none is left.
  bool WaitForChange() {
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, __WALL | WNOHANG);
    if (pid > 0) {
      OnStatus(pid, status);
      return true;
    }
    if (pid < 0 && errno != EINTR) return false;  // ECHILD: every tracee is gone
    if (pid == 0) WaitForSignal();
    return true;
  }

  // Sleeps until SIGCHLD says a tracee changed, or the time ran out (then kills them all).
  void WaitForSignal() {
    const auto left = deadline_ - Clock::now();
    if (!killing_ && left <= Clock::duration::zero()) {
      result_.end = TraceEnd::kTimedOut;
      return KillTree();
    }
    const auto wait = killing_ ? std::chrono::duration_cast<std::chrono::nanoseconds>(kDyingRecheck)
                               : std::chrono::duration_cast<std::chrono::nanoseconds>(left);
    const timespec limit{static_cast<time_t>(wait.count() / 1000000000), static_cast<long>(wait.count() % 1000000000)};
    ::sigtimedwait(&childSignal_, nullptr, &limit);
  }

  void OnStatus(pid_t pid, int status) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      tracees_.erase(pid);
      if (pid == root_) result_.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return;
    }
    if (!WIFSTOPPED(status)) return;
    tracees_.insert(pid);  // a new tracee may stop before its parent's fork event arrives
    if (killing_) {
      ::kill(pid, SIGKILL);  // also wakes it from its stop
      return;
    }
    OnStop(pid, WSTOPSIG(status), status >> 16);
  }

  void OnStop(pid_t pid, int signal, int event) {
    unsigned long message = 0;
    switch (event) {
      case PTRACE_EVENT_SECCOMP:
        return OnTrappedCall(pid);
      case PTRACE_EVENT_FORK:
      case PTRACE_EVENT_VFORK:
      case PTRACE_EVENT_CLONE:
        if (::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &message) == 0) tracees_.insert(static_cast<pid_t>(message));
        return Resume(pid, 0);
      case PTRACE_EVENT_EXEC:
        // A thread other than the leader that execs takes the leader's id; its own is gone.
        if (::ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &message) == 0 && static_cast<pid_t>(message) != pid) {
          tracees_.erase(static_cast<pid_t>(message));
        }
        return Resume(pid, 0);
      case PTRACE_EVENT_STOP:
        // A group-stop lasts until SIGCONT, as without a tracer; a new tracee's first
        // stop just goes on.
        if (IsStopSignal(signal)) {
          ::ptrace(PTRACE_LISTEN, pid, nullptr, 0);
          return;
        }
        return Resume(pid, 0);
      case 0:
        return Resume(pid, signal);  // a signal on its way in: delivered as usual
      default:
        return Resume(pid, 0);
    }
  }

  void OnTrappedCall(pid_t pid) {
    const std::optional<TrappedCall> call = ReadTrappedCall(pid, request_.groups);
    if (call && Counts(*call, pid)) {
      if (result_.calls + 1 == request_.killAt) {
        result_.end = TraceEnd::kKilled;
        result_.killedAt = Describe(*call, pid);
        return KillTree();  // the call has not run: the tracee dies in its seccomp stop
      }
      ++result_.calls;
    }
    Resume(pid, 0);
  }

  bool Counts(const TrappedCall& call, pid_t pid) const {
    bool below = request_.under.empty();
    for (const std::string& path : call.paths) {
      if (path.empty()) {
        std::fprintf(stderr, "syscall_killer: cannot read a path of %s in pid %d\n", call.name.c_str(), pid);
      }
      below = below || IsBelow(path, request_.under);
    }
    return below;
  }

  // Every known tracee gets SIGKILL; tracees that show up later get it when they stop.
  void KillTree() {
    killing_ = true;
    for (pid_t pid : tracees_) ::kill(pid, SIGKILL);
  }

  const TraceRequest& request_;
  const Clock::time_point deadline_;
  sigset_t childSignal_;
  std::set<pid_t> tracees_;
  pid_t root_ = -1;
  int report_ = -1;
  bool killing_ = false;
  TraceResult result_;
};

}  // namespace

TraceResult TraceCommand(const TraceRequest& request) { return TreeTracer(request).Run(); }

}  // namespace vht::test
