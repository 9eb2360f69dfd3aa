// A forwarding Env for tests that fails chosen calls and simulates power cuts, plus
// drivers that cut the power at every step of a write or at the changes of a whole run
// (downloads and patch applies included: they call the Env too). Install it with
// ScopedEnvOverride; any thread may call it (its model is behind one lock).
//
// What survives a power cut, as on ext4 with its ordered journal, but never trusting a
// heuristic of it (such as flushing on a rename over an existing file):
// - a file keeps the content it had at its last SyncData; data written since is lost,
//   and a new file never synced comes back empty;
// - a new name (create, rename) or a removed name (rename, unlink) lasts only once its
//   folder was synced with SyncDirectory; until then the folder shows its old entry;
// - permission bits travel with the file and count as durable at once (the journal
//   commits metadata in order, so the commit that makes a later rename durable holds them);
// - folders themselves are never lost: they are made once, before the files in them, and
//   a lost folder could only hide a file whose old state was "absent" anyway.
// Files the Env meets for the first time count as durable with the content they have.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/env.h"

namespace vht::test {

enum class FsOp {
  kOpen, kRead, kWrite, kReadAt, kWriteAt, kSeek, kTruncate, kStat, kChangeMode, kSyncData,
  kStartWriteBack, kClose, kRename, kUnlink, kMakeDirectory, kSyncDirectory, kFileSystemStats,
};

// One call as the Env saw it; descriptor calls name the file the descriptor was opened on.
struct FsCall {
  FsOp op;
  std::string path;
  std::string target;  // a rename's new name
  bool changes = false;  // it may change what is on disk (an open for writing, a write, …)
};
std::string Describe(const FsCall& call);

class FaultEnv : public Env {
 public:
  explicit FaultEnv(Env* target = Env::Default());

  // The `nth` call of `op` from now (counting from 1) fails once with `error`.
  void FailNth(FsOp op, int nth, int error = EIO);
  // The power goes at the `step`-th call from now: that call and every later one fail
  // with EIO (a closed descriptor is still released) until DropUnsyncedData.
  void CutPowerAt(int step);
  // The same at the `step`-th call from now that may change the disk: an open for
  // writing, a write, a truncate, a flush, a rename, an unlink, a new folder, a mode change.
  void CutPowerAtChange(int step);
  // How many calls that may change the disk the Env saw.
  int Changes() const;
  // Opening a file for writing fails with EACCES when its owner may not write it, as it
  // would for an ordinary user: the tests run as root, where such opens pass.
  void RefuseWritesToReadOnlyFiles();
  // Runs after every call, outside the lock, on the calling thread; it may call file
  // helpers from another thread.
  void SetAfterCall(std::function<void(const FsCall&)> hook);

  // Every call so far, in order.
  std::vector<FsCall> Log() const;
  // Puts back on disk what a power cut would have left (see the top of this file) and
  // switches the power on again. No descriptor may be open.
  void DropUnsyncedData();

  int Open(const std::string& path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override;
  ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  bool Truncate(const std::string& path, off_t size) override;
  bool Stat(int fd, struct stat* out) override;
  bool ChangeMode(int fd, mode_t mode) override;
  bool SyncData(int fd) override;
  bool StartWriteBack(int fd, off_t offset, off_t size) override;
  bool Close(int fd) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Unlink(const std::string& path) override;
  bool MakeDirectory(const std::string& path, mode_t mode) override;
  bool SyncDirectory(const std::string& path) override;
  bool FileSystemStats(const std::string& path, struct statvfs* out) override;

 private:
  using FileId = int;
  // One regular file (an inode): what a power cut leaves of it.
  struct File {
    std::string synced;
    mode_t mode = 0;
  };
  // One name: the file it shows now and the one it shows after a power cut.
  struct Name {
    std::optional<FileId> live;
    std::optional<FileId> durable;
  };

  // Counts the call and says with which errno it fails (0: it goes ahead). Holds mutex_.
  int Admit(const FsCall& call);
  // Runs `forward` unless the call is refused, then the hook; `forward` runs under the lock.
  template <typename Forward>
  auto Run(const FsCall& call, Forward forward);
  void AfterCall(const FsCall& call);
  // The model's entry for `path`, learnt from the disk on first sight. Holds mutex_.
  Name& Learn(const std::string& path);
  std::string PathOf(int fd) const;
  bool RefusesWriting(const std::string& path, int flags);

  Env* const target_;
  mutable std::mutex mutex_;
  std::vector<FsCall> log_;
  std::map<FsOp, int> callsOf_;
  struct PlannedFailure {
    FsOp op;
    int nth;  // counted in callsOf_
    int error;
  };
  std::vector<PlannedFailure> failures_;
  int powerCutAt_ = 0;  // an index into log_ + 1; 0: the power stays on
  int changes_ = 0;
  int powerCutAtChange_ = 0;  // a count of changes_; 0: none planned
  bool refuseReadOnly_ = false;
  std::function<void(const FsCall&)> afterCall_;

  std::map<std::string, Name> names_;  // by absolute, normalised path
  std::map<FileId, File> files_;
  FileId nextFile_ = 1;
  struct OpenFile {
    FileId file;
    std::string path;
  };
  std::map<int, OpenFile> open_;
};

// One write to check across power cuts: `prepare` lays out the state before it in a
// fresh folder, `write` runs it there, and `file` (relative to that folder) is what it
// replaces.
struct PowerCutCase {
  std::string name;
  std::string file;
  std::function<void(const std::string& folder)> prepare;
  std::function<void(const std::string& folder)> write;
  // Once `write` returned, its result must survive a power cut.
  bool durable = true;
  // Optional: what is wrong with `file` beyond its content ("" when nothing); `isNew`
  // says whether it holds the new content.
  std::function<std::string(const std::string& path, bool isNew)> inspect = nullptr;
};

// Runs the write once to learn its N calls and the content it leaves, then for every
// step 1…N+1 (N+1: just after it returned) stops it there twice over: the process dies
// (the disk keeps what the system holds) and the power goes (unsynced data is dropped).
// Returns one line for every such outage after which `file` holds neither the content
// it had before nor the one after in full (or a durable write's result is gone, or
// `inspect` objects); empty when every outage left the old or the new file. A write that
// leaves `file` as it was gets one line too: such a case would prove nothing.
std::vector<std::string> FindTornStates(const PowerCutCase& test);

// The steps to cut at of `count` (numbered from 1): at most VHT_CRASH_POINTS of them when
// that is set, else at most `most` (0: every one), spread evenly from the first to the
// last.
std::vector<int> StepsToTake(int count, int most = 0);

// A run of the launcher's code to cut at the changes it makes to the disk.
struct CutRun {
  // Lays out the state before the run.
  std::function<void()> restore;
  std::function<void()> run;
  // What is wrong after an outage ("" when nothing); it may run the code again first.
  std::function<std::string()> check;
};
struct CutReport {
  int changes = 0;  // in a run without an outage
  int taken = 0;    // outages: each step taken once as a crash, once as a power cut
  std::vector<std::string> violations;  // one line each, naming the outage
};
// Counts the changes of one whole run, then for each of StepsToTake(changes, most) and
// once after the whole run restores the state, cuts the run there and lets the process
// die (what was written stays) or the power go (what was not flushed is lost), and asks
// `check`.
CutReport CutAtChanges(const CutRun& test, int most = 0);

}  // namespace vht::test
