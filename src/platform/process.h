// Starting and watching processes. Programs start with an argument vector, never
// through a shell, so paths with spaces or quotes need no escaping. A Windows
// executable (its file starts with "MZ") starts through the configured runner
// (such as wine) when one is set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vht::platform {

struct ProcessOptions {
  std::string workingDirectory;  // empty: inherit ours
  std::string windowsRunner;     // program that runs "MZ" executables; empty: run directly
  std::vector<std::string> extraEnvironment;  // "NAME=value" entries added to ours
};

// The new process's id, or -1 with `error` set.
int64_t StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                     const ProcessOptions& options, std::string* error = nullptr);
bool IsProcessAlive(int64_t pid);
// Reaps our child `pid` on a detached thread once it exits, so a program that outlives
// the call (the game) leaves no zombie. WaitForProcessExit still works beside it.
void ReapWhenExited(int64_t pid);
// Waits until `pid` has exited (reaping it when it is our child); false on timeout.
bool WaitForProcessExit(int64_t pid, int timeoutMs);
// Gives the file execute permission wherever it has read permission (what "chmod +x"
// gives under the usual umask); true when it has it afterwards.
bool AllowExecution(const std::string& path);
// Whether the file starts with the "MZ" mark of a Windows executable.
bool IsWindowsExecutable(const std::string& path);

}  // namespace vht::platform
