// A forwarding Env for tests that fails chosen calls and simulates power cuts, plus a
// driver that cuts the power at every step of a write. Install it with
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
  kOpen, kRead, kWrite, kStat, kChangeMode, kSyncData, kClose, kRename, kUnlink,
  kMakeDirectory, kSyncDirectory, kFileSystemStats,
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
  // writing, a write, a flush, a rename, an unlink, a new folder, a mode change.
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
  bool Stat(int fd, struct stat* out) override;
  bool ChangeMode(int fd, mode_t mode) override;
  bool SyncData(int fd) override;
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

}  // namespace vht::test
