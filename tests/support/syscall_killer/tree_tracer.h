// Runs one command under ptrace, following every thread and every descendant (also
// those that outlive their parent), sees each trapped call before the kernel runs it,
// counts the ones below a folder and can kill the whole tree at one of them. Everything
// else reaches the tracees as without a tracer. Single-threaded: the driver's thread
// runs it start to end; it returns only when no traced process is left.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/syscall_killer/trapped_calls.h"

namespace vht::test {

struct TraceRequest {
  std::vector<std::string> argv;  // the command, run without a shell
  std::set<CallGroup> groups;
  std::string under;  // canonical folder the counted calls' paths must lie below; empty: all
  long killAt = 0;    // the matching call to kill the tree at (1 the first); 0 to count only
  int timeoutSeconds = 120;
};

// How a traced run ended.
enum class TraceEnd {
  kCompleted,  // every process ended by itself
  kKilled,     // the tree was killed just before call `killAt`
  kTimedOut,   // the tree was killed when the time ran out
  kFailed,     // the command could not be started; `error` says why
};

struct TraceResult {
  TraceEnd end = TraceEnd::kFailed;
  long calls = 0;        // matching calls that ran (the one killed at not included)
  int exitStatus = -1;   // the command's: its exit code, or 128 + the signal that ended it
  std::string killedAt;  // "<syscall> <path>… pid <pid>" of the call the tree was killed at
  std::string error;
};

TraceResult TraceCommand(const TraceRequest& request);

}  // namespace vht::test
