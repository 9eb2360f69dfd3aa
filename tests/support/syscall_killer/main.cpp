// syscall_killer [--under DIR] [--calls LIST] [--timeout SECONDS] (--count | --kill-at K)
//                -- PROGRAM ARGS...
// Runs PROGRAM (no shell) under ptrace with every thread and descendant followed, also
// those that outlive it, and traps the calls LIST names (default "rename,unlink"; also
// "rmdir", "open-write", "fsync", "mkdir") whose path — either path of a rename — lies
// below DIR. The command's output passes through; the driver's own lines come last.
//   --count      runs the command to its end: "calls N" (over every process), then
//                "exit S" (the command's exit code, 128 + signal when killed); exits 0.
//   --kill-at K  just before the K-th such call runs, kills every traced process with
//                SIGKILL, waits until all are gone, prints
//                "killed at K: <syscall> <path>... pid <pid>" and exits 0; when the
//                command ends before, prints "ended after N calls" and exits 3.
// The whole tree is killed after SECONDS (default 120): exit 4. Bad usage or a command
// that cannot start: exit 2.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/syscall_killer/syscall_killer_run.h"
#include "support/syscall_killer/tree_tracer.h"

namespace vht::test {
namespace {

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "syscall_killer: %s\n"
               "usage: syscall_killer [--under DIR] [--calls rename,unlink] [--timeout SECONDS] "
               "(--count | --kill-at K) -- PROGRAM ARGS...\n",
               problem.c_str());
  return kKillerUsageExit;
}

// A whole positive number, or 0.
long PositiveNumber(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value > 0 ? value : 0;
}

int Report(const TraceRequest& request, const TraceResult& result) {
  switch (result.end) {
    case TraceEnd::kFailed:
      std::fprintf(stderr, "syscall_killer: %s\n", result.error.c_str());
      return kKillerUsageExit;
    case TraceEnd::kTimedOut:
      std::fprintf(stderr, "syscall_killer: no end after %d s; every traced process was killed\n",
                   request.timeoutSeconds);
      return kKillerTimedOutExit;
    case TraceEnd::kKilled:
      std::printf("killed at %ld: %s\n", request.killAt, result.killedAt.c_str());
      return 0;
    case TraceEnd::kCompleted:
      if (request.killAt > 0) {
        std::printf("ended after %ld calls\n", result.calls);
        return kKillerEndedEarlyExit;
      }
      std::printf("calls %ld\nexit %d\n", result.calls, result.exitStatus);
      return 0;
  }
  return kKillerUsageExit;
}

int Main(int argc, char** argv) {
  TraceRequest request;
  std::string calls = "rename,unlink";
  bool count = false;
  int i = 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) {
    const std::string option = argv[i];
    if (option == "--count") {
      count = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(option + " needs a value");
    const std::string value = argv[++i];
    if (option == "--under") {
      char folder[PATH_MAX];
      if (::realpath(value.c_str(), folder) == nullptr) return Usage("no folder " + value);
      request.under = folder;
    } else if (option == "--calls") {
      calls = value;
    } else if (option == "--kill-at") {
      if ((request.killAt = PositiveNumber(value)) == 0) return Usage("--kill-at needs a number from 1");
    } else if (option == "--timeout") {
      if ((request.timeoutSeconds = static_cast<int>(PositiveNumber(value))) == 0) {
        return Usage("--timeout needs a number of seconds from 1");
      }
    } else {
      return Usage("unknown option " + option);
    }
  }
  if (count == (request.killAt > 0)) return Usage("give one of --count and --kill-at");
  std::string error;
  if (!ParseCallGroups(calls, &request.groups, &error)) return Usage(error);
  request.argv.assign(argv + std::min(i + 1, argc), argv + argc);
  if (request.argv.empty()) return Usage("no command after --");
  return Report(request, TraceCommand(request));
}

}  // namespace
}  // namespace vht::test

int main(int argc, char** argv) { return vht::test::Main(argc, argv); }
