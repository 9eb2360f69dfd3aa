// Which system calls syscall_killer traps: the call names its command line accepts, the
// seccomp program that hands those calls to the tracer, and the reading of one trapped
// call (its name and the absolute paths it names) from a stopped tracee. Used by the
// driver's one thread; the seccomp program is installed by the child before its exec.
#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vht::test {

// The names of the command line, each standing for a group of system calls.
enum class CallGroup {
  kRename,     // rename, renameat, renameat2
  kUnlink,     // unlink, unlinkat without AT_REMOVEDIR
  kRmdir,      // rmdir, unlinkat with AT_REMOVEDIR
  kOpenWrite,  // open, openat, openat2 asking to write, create or truncate
  kFsync,      // fsync, fdatasync
  kMkdir,      // mkdir, mkdirat
};

// Parses "rename,unlink"; false with a text naming the first unknown name.
bool ParseCallGroups(const std::string& list, std::set<CallGroup>* groups, std::string* error);

// The seccomp program that sends every system call that may belong to `groups` to the
// tracer (SECCOMP_RET_TRACE) and lets every other one run.
std::vector<sock_filter> TrapProgram(const std::set<CallGroup>& groups);

// Installs `program` on the calling thread (no new privileges first, as an unprivileged
// filter requires); errno is set when it returns false. Async-signal-safe, for a
// child between fork and exec.
bool InstallTrapProgram(std::vector<sock_filter>& program);

struct TrappedCall {
  std::string name;                // the system call, e.g. "renameat2"
  // Absolute: both paths of a rename, the file of an fsync; empty when unreadable.
  std::vector<std::string> paths;
};

// The call tracee `pid` is stopped at (a seccomp stop), when it is one of `groups`'
// calls; nothing for a call outside them (a read-only open, a folder removal when only
// "unlink" was asked).
std::optional<TrappedCall> ReadTrappedCall(pid_t pid, const std::set<CallGroup>& groups);

}  // namespace vht::test
