#include "support/syscall_killer/trapped_calls.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace vht::test {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#else
#error "syscall_killer knows the system calls of x86-64 and AArch64 only"
#endif

// How a call's arguments decide whether it belongs to its group.
enum class FlagRule {
  kNone,
  kRemoveDirIsRmdir,  // unlinkat: AT_REMOVEDIR in argument 2 makes it a folder removal
  kOpenFlags,         // the open flags in argument `flagsArg` must ask to write
  kOpenHowFlags,      // openat2: the same, read from the struct open_how argument 2 points to
};

// One path argument: `pathArg` relative to the folder open as `dirfdArg` (-1: the
// caller's working folder); `pathArg` -1: the file open as `dirfdArg` itself.
struct PathArgument {
  int dirfdArg;
  int pathArg;
};

struct Shape {
  long nr;
  const char* name;
  CallGroup group;
  std::vector<PathArgument> paths;
  FlagRule rule = FlagRule::kNone;
  int flagsArg = -1;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
#ifdef SYS_rename
      {SYS_rename, "rename", CallGroup::kRename, {{-1, 0}, {-1, 1}}},
#endif
#ifdef SYS_renameat
      {SYS_renameat, "renameat", CallGroup::kRename, {{0, 1}, {2, 3}}},
#endif
      {SYS_renameat2, "renameat2", CallGroup::kRename, {{0, 1}, {2, 3}}},
#ifdef SYS_unlink
      {SYS_unlink, "unlink", CallGroup::kUnlink, {{-1, 0}}},
#endif
      {SYS_unlinkat, "unlinkat", CallGroup::kUnlink, {{0, 1}}, FlagRule::kRemoveDirIsRmdir, 2},
#ifdef SYS_rmdir
      {SYS_rmdir, "rmdir", CallGroup::kRmdir, {{-1, 0}}},
#endif
#ifdef SYS_open
      {SYS_open, "open", CallGroup::kOpenWrite, {{-1, 0}}, FlagRule::kOpenFlags, 1},
#endif
      {SYS_openat, "openat", CallGroup::kOpenWrite, {{0, 1}}, FlagRule::kOpenFlags, 2},
#ifdef SYS_openat2
      {SYS_openat2, "openat2", CallGroup::kOpenWrite, {{0, 1}}, FlagRule::kOpenHowFlags, 2},
#endif
      {SYS_fsync, "fsync", CallGroup::kFsync, {{0, -1}}},
      {SYS_fdatasync, "fdatasync", CallGroup::kFsync, {{0, -1}}},
#ifdef SYS_mkdir
      {SYS_mkdir, "mkdir", CallGroup::kMkdir, {{-1, 0}}},
#endif
      {SYS_mkdirat, "mkdirat", CallGroup::kMkdir, {{0, 1}}},
  };
  return shapes;
}

// The groups a call of `shape` can belong to, whatever its arguments.
std::set<CallGroup> PossibleGroups(const Shape& shape) {
  if (shape.rule == FlagRule::kRemoveDirIsRmdir) return {shape.group, CallGroup::kRmdir};
  return {shape.group};
}

bool WritesFile(uint64_t openFlags) {
  return (openFlags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// Reads `size` bytes at `address` of `pid`; false when any of them cannot be read.
bool ReadTraceeBytes(pid_t pid, uint64_t address, void* out, size_t size) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(address), size};
  return ::process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Reads the NUL-terminated string at `address`, a page at most at a time so that a
// string ending just before an unmapped page still reads.
bool ReadTraceeString(pid_t pid, uint64_t address, std::string* out) {
  static const uint64_t kPage = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  out->clear();
  char chunk[PATH_MAX];
  while (out->size() < PATH_MAX) {
    const size_t size = std::min<uint64_t>(sizeof chunk, kPage - address % kPage);
    iovec local{chunk, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    if (n <= 0) return false;
    const void* end = std::memchr(chunk, '\0', static_cast<size_t>(n));
    if (end != nullptr) {
      out->append(chunk, static_cast<size_t>(static_cast<const char*>(end) - chunk));
      return true;
    }
    out->append(chunk, static_cast<size_t>(n));
    address += static_cast<uint64_t>(n);
  }
  return false;
}

std::string ReadLink(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The folder a relative path of `pid` starts from: its working folder or `dirfd`.
std::string StartFolder(pid_t pid, int64_t dirfd) {
  const std::string proc = "/proc/" + std::to_string(pid);
  return ReadLink(dirfd == AT_FDCWD ? proc + "/cwd" : proc + "/fd/" + std::to_string(dirfd));
}

// "/a/./b//c/../d" as "/a/b/d", without asking the file system.
std::string LexicallyNormal(const std::string& absolute) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal;
  for (const std::string& part : parts) normal += "/" + part;
  return normal.empty() ? "/" : normal;
}

// The path as the driver compares it: the folder holding it with its links resolved
// (the file itself may not exist yet, or be a link the call acts on), else lexically.
std::string Canonical(const std::string& absolute) {
  const size_t slash = absolute.rfind('/');
  const std::string leaf = absolute.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    char resolved[PATH_MAX];
    return ::realpath(absolute.c_str(), resolved) != nullptr ? resolved : LexicallyNormal(absolute);
  }
  char folder[PATH_MAX];
  if (::realpath(slash == 0 ? "/" : absolute.substr(0, slash).c_str(), folder) == nullptr) {
    return LexicallyNormal(absolute);
  }
  return std::strcmp(folder, "/") == 0 ? "/" + leaf : std::string(folder) + "/" + leaf;
}

// The absolute path an argument names; empty when it cannot be read.
std::string ResolvePath(pid_t pid, const uint64_t* args, const PathArgument& argument) {
  const int64_t dirfd = argument.dirfdArg < 0 ? AT_FDCWD : static_cast<int32_t>(args[argument.dirfdArg]);
  if (argument.pathArg < 0) return ReadLink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(dirfd));
  std::string path;
  if (!ReadTraceeString(pid, args[argument.pathArg], &path)) return "";
  if (path.starts_with("/")) return Canonical(path);
  const std::string start = StartFolder(pid, dirfd);
  return start.empty() ? "" : Canonical(start + "/" + path);
}

// The group this call belongs to given its arguments; nothing for an open that only reads.
std::optional<CallGroup> GroupOf(const Shape& shape, pid_t pid, const uint64_t* args) {
  switch (shape.rule) {
    case FlagRule::kNone:
      return shape.group;
    case FlagRule::kRemoveDirIsRmdir:
      return (args[shape.flagsArg] & AT_REMOVEDIR) != 0 ? CallGroup::kRmdir : shape.group;
    case FlagRule::kOpenFlags:
      if (!WritesFile(args[shape.flagsArg])) return std::nullopt;
      return shape.group;
    case FlagRule::kOpenHowFlags: {
      uint64_t flags = 0;  // the first field of struct open_how
      if (!ReadTraceeBytes(pid, args[shape.flagsArg], &flags, sizeof flags) || !WritesFile(flags)) {
        return std::nullopt;
      }
      return shape.group;
    }
  }
  return std::nullopt;
}

}  // namespace

bool ParseCallGroups(const std::string& list, std::set<CallGroup>* groups, std::string* error) {
  static const std::map<std::string, CallGroup> kNames = {
      {"rename", CallGroup::kRename},        {"unlink", CallGroup::kUnlink}, {"rmdir", CallGroup::kRmdir},
      {"open-write", CallGroup::kOpenWrite}, {"fsync", CallGroup::kFsync},   {"mkdir", CallGroup::kMkdir},
  };
  groups->clear();
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(start, end - start);
    const auto found = kNames.find(name);
    if (found == kNames.end()) {
      *error = "unknown call name \"" + name + "\" (known: rename, unlink, rmdir, open-write, fsync, mkdir)";
      return false;
    }
    groups->insert(found->second);
    start = end + 1;
  }
  return true;
}

std::vector<sock_filter> TrapProgram(const std::set<CallGroup>& groups) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const Shape& shape : Shapes()) {
    bool wanted = false;
    for (CallGroup group : PossibleGroups(shape)) wanted = wanted || groups.count(group) != 0;
    if (!wanted) continue;
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(shape.nr), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

bool InstallTrapProgram(std::vector<sock_filter>& program) {
  sock_fprog header{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &header) == 0;
}

std::optional<TrappedCall> ReadTrappedCall(pid_t pid, const std::set<CallGroup>& groups) {
  __ptrace_syscall_info info{};
  if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0 ||
      info.op != PTRACE_SYSCALL_INFO_SECCOMP || info.arch != kNativeArch) {
    return std::nullopt;
  }
  const uint64_t* args = info.seccomp.args;
  for (const Shape& shape : Shapes()) {
    if (static_cast<uint64_t>(shape.nr) != info.seccomp.nr) continue;
    const std::optional<CallGroup> group = GroupOf(shape, pid, args);
    if (!group || groups.count(*group) == 0) return std::nullopt;
    TrappedCall call{shape.name, {}};
    for (const PathArgument& argument : shape.paths) call.paths.push_back(ResolvePath(pid, args, argument));
    return call;
  }
  return std::nullopt;
}

}  // namespace vht::test
