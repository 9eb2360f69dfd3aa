/*
 * Wraps another Env so that every file system call is logged, counted and then either refused with
 * an errno or forwarded to the target, all under one lock. Beside the real disk it keeps a model
 * of names and files. Each name points to the live file it shows now and to the durable file a
 * power cut would leave, and each file keeps its content as of its last SyncData. Open, Rename,
 * Unlink, ChangeMode, SyncData and SyncDirectory keep that model current, and DropUnsyncedData
 * writes it back to disk. FindTornStates and CutAtChanges rerun a write or a whole run with the
 * power cut at chosen steps, then judge what is left.
 */
#include "support/fault_env.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <type_traits>

#include "support/temp_dir.h"

namespace vht::test {
namespace fs = std::filesystem;
namespace {

// Lexical normalising folds "." and ".." without touching the disk, so such spellings share one
// model entry; symbolic links are not resolved, and the error code is ignored.
std::string Key(const std::string& path) {
  std::error_code ec;
  return fs::absolute(path, ec).lexically_normal().string();
}

std::string ParentKey(const std::string& key) { return fs::path(key).parent_path().string(); }

// Gives nullopt when the file cannot be opened, which the verdicts report as "no file".
std::optional<std::string> ReadIfPresent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The answer of a refused call: -1 or false.
template <typename Result>
Result Refused() {
  // Calls returning bool refuse with false; every other result type (int, ssize_t, off_t) refuses
  // with -1.
  if constexpr (std::is_same_v<Result, bool>) {
    return false;
  } else {
    return Result{-1};
  }
}

const char* NameOf(FsOp op) {
  switch (op) {
    case FsOp::kOpen: return "open";
    case FsOp::kRead: return "read";
    case FsOp::kWrite: return "write";
    case FsOp::kReadAt: return "pread";
    case FsOp::kWriteAt: return "pwrite";
    case FsOp::kSeek: return "lseek";
    case FsOp::kTruncate: return "truncate";
    case FsOp::kStat: return "stat";
    case FsOp::kChangeMode: return "chmod";
    case FsOp::kSyncData: return "fdatasync";
    case FsOp::kStartWriteBack: return "sync_file_range";
    case FsOp::kClose: return "close";
    case FsOp::kRename: return "rename";
    case FsOp::kUnlink: return "unlink";
    case FsOp::kMakeDirectory: return "mkdir";
    case FsOp::kSyncDirectory: return "fsync folder";
    case FsOp::kFileSystemStats: return "statvfs";
  }
  return "?";
}

}  // namespace

std::string Describe(const FsCall& call) {
  std::string text = std::string(NameOf(call.op)) + " " + call.path;
  return call.target.empty() ? text : text + " -> " + call.target;
}

FaultEnv::FaultEnv(Env* target) : target_(target) {}

// nth counts on from the calls of op so far: after 3 opens, FailNth(kOpen, 2) fails the 5th. The
// entry stays in the list, but the count passes that number only once.
void FaultEnv::FailNth(FsOp op, int nth, int error) {
  std::lock_guard lock(mutex_);
  failures_.push_back({op, callsOf_[op] + nth, error});
}

void FaultEnv::CutPowerAt(int step) {
  std::lock_guard lock(mutex_);
  // Admit compares log_.size() after adding the call, so with 4 calls logged, step 1 refuses the
  // very next call.
  powerCutAt_ = static_cast<int>(log_.size()) + step;
}

void FaultEnv::CutPowerAtChange(int step) {
  std::lock_guard lock(mutex_);
  powerCutAtChange_ = changes_ + step;
}

int FaultEnv::Changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void FaultEnv::RefuseWritesToReadOnlyFiles() {
  std::lock_guard lock(mutex_);
  refuseReadOnly_ = true;
}

void FaultEnv::SetAfterCall(std::function<void(const FsCall&)> hook) {
  std::lock_guard lock(mutex_);
  afterCall_ = std::move(hook);
}

std::vector<FsCall> FaultEnv::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

int FaultEnv::Admit(const FsCall& call) {
  log_.push_back(call);
  int count = ++callsOf_[call.op];
  // When the planned change is reached and no cut is pending, the cut starts at this call itself,
  // which is already in the log. Calls that change nothing advance the log but not changes_.
  if (call.changes && ++changes_ == powerCutAtChange_ && powerCutAt_ == 0) {
    powerCutAt_ = static_cast<int>(log_.size());
  }
  // A power cut wins over planned failures, and each later call is refused with EIO until
  // DropUnsyncedData clears powerCutAt_. Refused calls are still logged and counted.
  if (powerCutAt_ > 0 && static_cast<int>(log_.size()) >= powerCutAt_) return EIO;
  for (const auto& failure : failures_) {
    if (failure.op == call.op && failure.nth == count) return failure.error;
  }
  return 0;
}

template <typename Forward>
auto FaultEnv::Run(const FsCall& call, Forward forward) {
  using Result = decltype(forward());
  Result result;
  {
    // The lock covers the decision and the forwarded call together, so other threads see the model
    // and the disk change as one step.
    std::lock_guard lock(mutex_);
    int error = Admit(call);
    if (error != 0) {
      errno = error;
      result = Refused<Result>();
    } else {
      result = forward();
    }
  }
  // The hook runs after the lock is released, because it may call this Env again, and each call
  // locks mutex_.
  AfterCall(call);
  return result;
}

void FaultEnv::AfterCall(const FsCall& call) {
  std::function<void(const FsCall&)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = afterCall_;
  }
  if (!hook) return;
  // errno is saved around the hook, so the caller still sees the errno of its own call.
  int error = errno;
  hook(call);
  errno = error;
}

FaultEnv::Name& FaultEnv::Learn(const std::string& path) {
  std::string key = Key(path);
  auto found = names_.find(key);
  if (found != names_.end()) return found->second;
  // An entry is made even for a missing path or a folder, with no file ids; only a regular file
  // found on disk gets a file.
  Name& name = names_[key];
  struct stat st {};
  if (::stat(key.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    FileId id = nextFile_++;
    files_[id] = {ReadIfPresent(key).value_or(""), st.st_mode & 07777};
    name.live = name.durable = id;
  }
  return name;
}

std::string FaultEnv::PathOf(int fd) const {
  std::lock_guard lock(mutex_);
  auto found = open_.find(fd);
  return found == open_.end() ? "fd " + std::to_string(fd) : found->second.path;
}

bool FaultEnv::RefusesWriting(const std::string& path, int flags) {
  // Read-only opens are never refused. The check uses the model's mode, which ChangeMode keeps
  // current.
  if (!refuseReadOnly_ || (flags & O_ACCMODE) == O_RDONLY) return false;
  Name& name = Learn(path);
  return name.live && (files_[*name.live].mode & S_IWUSR) == 0;
}

int FaultEnv::Open(const std::string& path, int flags, mode_t mode) {
  // O_CREAT and O_TRUNC count as changes even without a write access mode.
  const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
  return Run(FsCall{FsOp::kOpen, path, {}, writes}, [&] {
    // Learnt before the open, which may truncate the file.
    Name& name = Learn(path);
    if (RefusesWriting(path, flags)) {
      errno = EACCES;
      return -1;
    }
    int fd = target_->Open(path, flags, mode);
    struct stat st {};
    // Failed opens and non-regular files such as folders are returned untracked. target_->Stat is
    // called directly, so this stat is not logged.
    if (fd < 0 || !target_->Stat(fd, &st) || !S_ISREG(st.st_mode)) return fd;
    // A new file's synced content starts empty, so without a SyncData it comes back empty after a
    // power cut.
    if (!name.live) {
      name.live = nextFile_++;
      files_[*name.live] = {"", st.st_mode & 07777};
    }
    // The descriptor keeps its file id, not its name, so after a rename SyncData still updates the
    // same file.
    open_[fd] = {*name.live, Key(path)};
    return fd;
  });
}

ssize_t FaultEnv::Read(int fd, void* buffer, size_t size) {
  return Run(FsCall{FsOp::kRead, PathOf(fd), {}}, [&] { return target_->Read(fd, buffer, size); });
}

ssize_t FaultEnv::Write(int fd, const void* data, size_t size) {
  return Run(FsCall{FsOp::kWrite, PathOf(fd), {}, true}, [&] { return target_->Write(fd, data, size); });
}

ssize_t FaultEnv::ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  return Run(FsCall{FsOp::kReadAt, PathOf(fd), {}},
             [&] { return target_->ReadAt(fd, buffer, size, offset); });
}

ssize_t FaultEnv::WriteAt(int fd, const void* data, size_t size, off_t offset) {
  return Run(FsCall{FsOp::kWriteAt, PathOf(fd), {}, true},
             [&] { return target_->WriteAt(fd, data, size, offset); });
}

off_t FaultEnv::Seek(int fd, off_t offset, int whence) {
  return Run(FsCall{FsOp::kSeek, PathOf(fd), {}}, [&] { return target_->Seek(fd, offset, whence); });
}

// Like a write, the new length lasts only once the file's data was flushed.
bool FaultEnv::Truncate(const std::string& path, off_t size) {
  return Run(FsCall{FsOp::kTruncate, path, {}, true}, [&] {
    // Learnt first, so a file met here for the first time keeps its pre-truncation content as
    // durable.
    Learn(path);
    return target_->Truncate(path, size);
  });
}

bool FaultEnv::Stat(int fd, struct stat* out) {
  return Run(FsCall{FsOp::kStat, PathOf(fd), {}}, [&] { return target_->Stat(fd, out); });
}

bool FaultEnv::ChangeMode(int fd, mode_t mode) {
  return Run(FsCall{FsOp::kChangeMode, PathOf(fd), {}, true}, [&] {
    bool changed = target_->ChangeMode(fd, mode);
    // The new mode goes straight into the model: permission bits count as durable at once.
    if (changed && open_.count(fd) != 0) files_[open_[fd].file].mode = mode & 07777;
    return changed;
  });
}

bool FaultEnv::SyncData(int fd) {
  return Run(FsCall{FsOp::kSyncData, PathOf(fd), {}, true}, [&] {
    bool synced = target_->SyncData(fd);
    // The descriptor may be write-only; /proc opens the same file again for reading.
    auto content = ReadIfPresent("/proc/self/fd/" + std::to_string(fd));
    // The file's whole current content becomes its synced content, whatever range was written.
    if (synced && content && open_.count(fd) != 0) files_[open_[fd].file].synced = *content;
    return synced;
  });
}

// Starting the write-back promises nothing: only SyncData counts for a power cut.
bool FaultEnv::StartWriteBack(int fd, off_t offset, off_t size) {
  // Not flagged as a change, so CutPowerAtChange does not count it.
  return Run(FsCall{FsOp::kStartWriteBack, PathOf(fd), {}},
             [&] { return target_->StartWriteBack(fd, offset, size); });
}

bool FaultEnv::Close(int fd) {
  // Close bypasses Run: the descriptor is closed and forgotten even when the call is refused, so
  // none stays open across an outage.
  FsCall call{FsOp::kClose, PathOf(fd), {}};
  bool closed;
  {
    std::lock_guard lock(mutex_);
    int error = Admit(call);
    closed = target_->Close(fd);
    open_.erase(fd);
    if (error != 0) {
      errno = error;
      closed = false;
    }
  }
  AfterCall(call);
  return closed;
}

bool FaultEnv::Rename(const std::string& from, const std::string& to) {
  return Run(FsCall{FsOp::kRename, from, to, true}, [&] {
    // Both names are learnt first, so a file the target held until now stays recorded as its
    // durable file.
    Learn(from);
    Learn(to);
    if (!target_->Rename(from, to)) return false;
    Name& source = names_[Key(from)];
    // Only the live side moves. Durable entries change when the folder is synced, and until then a
    // power cut shows the old entries.
    names_[Key(to)].live = source.live;
    source.live.reset();
    return true;
  });
}

bool FaultEnv::Unlink(const std::string& path) {
  return Run(FsCall{FsOp::kUnlink, path, {}, true}, [&] {
    Name& name = Learn(path);
    if (!target_->Unlink(path)) return false;
    // durable is kept, so a power cut undoes an unlink whose folder was not synced.
    name.live.reset();
    return true;
  });
}

bool FaultEnv::MakeDirectory(const std::string& path, mode_t mode) {
  // Folders are not modelled, because they are never lost.
  return Run(FsCall{FsOp::kMakeDirectory, path, {}, true},
             [&] { return target_->MakeDirectory(path, mode); });
}

bool FaultEnv::SyncDirectory(const std::string& path) {
  return Run(FsCall{FsOp::kSyncDirectory, path, {}, true}, [&] {
    if (!target_->SyncDirectory(path)) return false;
    std::string folder = Key(path);
    for (auto& [key, name] : names_) {
      // Every known name directly in this folder takes its live file as durable, including removed
      // names whose live file is empty.
      if (ParentKey(key) == folder) name.durable = name.live;
    }
    return true;
  });
}

bool FaultEnv::FileSystemStats(const std::string& path, struct statvfs* out) {
  return Run(FsCall{FsOp::kFileSystemStats, path, {}},
             [&] { return target_->FileSystemStats(path, out); });
}

void FaultEnv::DropUnsyncedData() {
  std::lock_guard lock(mutex_);
  for (auto& [key, name] : names_) {
    std::error_code ec;
    if (fs::is_directory(key, ec)) continue;
    // The file is removed first, so a name with no durable file stays absent.
    fs::remove(key, ec);
    if (name.durable) {
      const File& file = files_[*name.durable];
      std::ofstream(key, std::ios::binary) << file.synced;
      fs::permissions(key, static_cast<fs::perms>(file.mode), ec);
    }
    // The model matches the disk again; open_ is not touched, which is why no descriptor may be
    // open.
    name.live = name.durable;
  }
  powerCutAt_ = powerCutAtChange_ = 0;
}

namespace {

// One simulated outage, for the report.
struct Outage {
  int step;
  int steps;
  std::string during;
  bool powerLost;
};

std::string Shown(const std::optional<std::string>& content) {
  return content ? std::to_string(content->size()) + " bytes" : "no file";
}

std::string Verdict(const PowerCutCase& test, const std::string& folder, const Outage& outage,
                    const std::optional<std::string>& before,
                    const std::optional<std::string>& after) {
  std::string path = folder + "/" + test.file;
  auto now = ReadIfPresent(path);
  std::string problem;
  // finished marks step N+1, where the write returned before the outage.
  bool finished = outage.step > outage.steps;
  // Content is compared in full, so anything other than the old or the new state counts as torn,
  // including a missing file.
  if (now != before && now != after) {
    problem = "holds " + Shown(now) + ", neither the old " + Shown(before) + " nor the new " +
              Shown(after);
  } else if (test.durable && finished && outage.powerLost && now != after) {
    problem = "lost the finished write";
  } else if (test.inspect && now) {
    problem = test.inspect(path, now == after);
  }
  if (problem.empty()) return {};
  return std::string(outage.powerLost ? "power cut" : "crash") + " at step " +
         std::to_string(outage.step) + " of " + std::to_string(outage.steps) + " (" +
         outage.during + "): " + test.file + " " + problem;
}

}  // namespace

std::vector<std::string> FindTornStates(const PowerCutCase& test) {
  std::optional<std::string> before, after;
  std::vector<FsCall> calls;
  {
    TempDir folder;
    // The Env is installed only around write, so prepare's calls are not logged and the steps
    // count the write's calls alone.
    test.prepare(folder.path());
    before = ReadIfPresent(folder / test.file);
    FaultEnv env;
    ScopedEnvOverride use(&env);
    test.write(folder.path());
    after = ReadIfPresent(folder / test.file);
    calls = env.Log();
  }
  int steps = static_cast<int>(calls.size());
  std::vector<std::string> torn;
  if (before == after) return {test.file + " is the same before and after the write: nothing to test"};
  // Step N+1 is never reached by the write's N calls, so that run finishes and models an outage
  // just after the write returned.
  for (int step = 1; step <= steps + 1; ++step) {
    TempDir folder;
    test.prepare(folder.path());
    FaultEnv env;
    {
      ScopedEnvOverride use(&env);
      env.CutPowerAt(step);
      test.write(folder.path());
    }
    Outage outage{step, steps, step <= steps ? Describe(calls[step - 1]) : "after the write", false};
    // The crash is judged first on the disk as left; DropUnsyncedData then rewrites it for the
    // power-cut verdict on the same run.
    for (bool powerLost : {false, true}) {
      if (powerLost) env.DropUnsyncedData();
      outage.powerLost = powerLost;
      std::string problem = Verdict(test, folder.path(), outage, before, after);
      if (!problem.empty()) torn.push_back(problem);
    }
  }
  return torn;
}

std::vector<int> StepsToTake(int count, int most) {
  const char* limit = std::getenv("VHT_CRASH_POINTS");
  // The variable overrides most; atoi of text that is not a number gives 0, which is raised to 1.
  if (limit != nullptr) most = std::max(1, std::atoi(limit));
  const int taken = most > 0 ? std::min(most, count) : count;
  // With one step or none, only the last one is taken: count itself, which is 0 when the run made
  // no changes.
  if (taken <= 1) return {count};
  std::vector<int> steps;
  for (int i = 0; i < taken; ++i) {
    // Spreads the steps evenly from 1 to count: count 10 and taken 4 give 1, 4, 7 and 10. The
    // 64-bit product keeps i * (count - 1) from overflowing.
    steps.push_back(1 + static_cast<int>(static_cast<int64_t>(i) * (count - 1) / (taken - 1)));
  }
  return steps;
}

CutReport CutAtChanges(const CutRun& test, int most) {
  CutReport report;
  {
    test.restore();
    FaultEnv counter;
    ScopedEnvOverride use(&counter);
    test.run();
    report.changes = counter.Changes();
  }
  // The run may make a few changes more or fewer each time (a download's blocks come as
  // the network delivers them), so the outage after it is one of its own: no cut at all.
  std::vector<int> steps = StepsToTake(report.changes, most);
  // Step 0 means no cut: the run completes, and the outage comes after it.
  steps.push_back(0);
  for (int step : steps) {
    for (bool powerLost : {false, true}) {
      // Each outage gets a fresh restore and run, so the crash and the power cut at one step are
      // separate runs, unlike in FindTornStates.
      test.restore();
      FaultEnv env;
      {
        ScopedEnvOverride use(&env);
        // If this run makes fewer changes than step, no cut happens at all.
        if (step > 0) env.CutPowerAtChange(step);
        test.run();
      }
      if (powerLost) env.DropUnsyncedData();
      const std::string why = test.check();
      ++report.taken;
      if (why.empty()) continue;
      const std::string where = step > 0 ? "at change " + std::to_string(step) : "after the run";
      report.violations.push_back(std::string(powerLost ? "power cut " : "crash ") + where + " of " +
                                  std::to_string(report.changes) + ": " + why);
    }
  }
  return report;
}

}  // namespace vht::test
