// Child programs for test servers and benchmarks: started with an argument vector (no
// shell), output sent to a log file, waited for with their resource usage. Used by the
// thread that started them.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vht::test {

// Starts argv[0] (looked up on PATH) with stdout appended to `logPath` ("/dev/null" to
// drop it) and stderr to `errorLogPath`, or to the same file when that is empty.
// Returns the pid, or -1.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& logPath,
                   const std::string& errorLogPath = "");

// Waits for `pid`; returns its exit code (128 + signal when killed), or -1. `usage`
// (may be null) receives the child's resource usage.
int WaitProgram(pid_t pid, struct rusage* usage = nullptr);

// Starts a server that says it is ready by writing one line to a descriptor it is
// handed: `arguments(fd)` builds its argument vector (argv[0] looked up on PATH) around
// that descriptor's number. Returns the pid, or -1; `line` gets the line, empty when
// none came within `timeoutMs` (the caller still owns the process then).
pid_t SpawnAnnouncing(const std::function<std::vector<std::string>(int fd)>& arguments, int timeoutMs,
                      std::string* line);

// SpawnProgram and WaitProgram in one; true when the program exited with 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& logPath);

}  // namespace vht::test
