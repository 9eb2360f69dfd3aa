// Runs syscall_killer (the build's tests/syscall_killer) from a test and reads what it
// printed; its exit codes, which the driver itself uses too. The traced command runs
// without the leak check, which stops the world with ptrace and so cannot work in a
// traced process. Used on the test's own thread.
#pragma once

#include <string>
#include <vector>

namespace vht::test {

// syscall_killer's exit codes other than 0.
inline constexpr int kKillerUsageExit = 2;       // bad usage, or the command cannot start
inline constexpr int kKillerEndedEarlyExit = 3;  // the command ended before the call to kill at
inline constexpr int kKillerTimedOutExit = 4;    // the whole tree was killed when the time ran out

struct KillerRun {
  int exitCode = -1;
  std::vector<std::string> lines;  // stdout: the command's, then the driver's own
  std::string errors;              // stderr of the driver and the command
  // The line `fromEnd` lines before the last one (0: the last), or empty.
  std::string Line(size_t fromEnd) const;
};

// Runs `syscall_killer OPTIONS -- COMMAND`; its output goes through files in `logFolder`.
KillerRun RunUnderSyscallKiller(const std::vector<std::string>& options, const std::vector<std::string>& command,
                                const std::string& logFolder);

}  // namespace vht::test
