// The last step of a download before it is reported: the file's digest is compared with
// the one expected and, when it matches (or none is expected), the file's data is
// flushed to disk, so that a file reported complete is still complete after a power cut.
// Owned by the download manager and called on the worker thread; the checks run on
// helper threads, started as checks wait, up to CheckThreadsFor() the machine's cores.
// Stop() and the destructor wait for the running checks.
//
// Several threads let the disk merge their flushes while the worker keeps transferring;
// hashing is bound by the cores, so the checks and the digest follower (which hashes
// large files while they arrive) read through one set of buffers, one a core.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/digest_follower.h"
#include "net/read_buffers.h"

namespace vht::net {

// Flushes the data of the file at `path` to disk; false when that failed.
bool FlushFileData(const std::string& path);

// How many check threads a machine with `cores` cores runs: a few per core, so that
// flushes overlap, and no more than flushes gain from.
size_t CheckThreadsFor(unsigned cores);
// How many read buffers its digests share: one a core, no more than there are threads.
size_t ReadBuffersFor(unsigned cores);

class FileChecker {
 public:
  struct Check {
    uint64_t id = 0;      // the caller's name for the file, handed back in the result
    std::string path;
    int64_t size = 0;
    std::string md5;      // empty: nothing to compare, only the flush
    bool followed = false;  // the digest follower hashes the file as it arrives
  };
  struct Result {
    uint64_t id = 0;
    bool matches = false;  // the digest is right (or none was expected) and the data flushed
    std::string digest;    // what the file hashed to; empty without an expected digest
  };

  FileChecker();
  ~FileChecker() { Stop(); }
  FileChecker(const FileChecker&) = delete;
  FileChecker& operator=(const FileChecker&) = delete;

  DigestFollower& follower() { return follower_; }
  // Called on a check thread, under the checker's lock, whenever a result is ready.
  void SetNotify(std::function<void()> notify);
  void Start(Check check);
  std::vector<Result> TakeResults();
  // Drops the checks not started and the results not taken; the running ones end early
  // where they can and their results are dropped. Every followed file is forgotten.
  void CancelAll();
  // CancelAll, then waits for the check threads to end. Start() may be called again.
  void Stop();

 private:
  void Main();
  Result Run(const Check& check, uint64_t generation);
  bool IsCancelled(uint64_t generation);

  const size_t maxThreads_;
  ReadBuffers buffers_;
  DigestFollower follower_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Check> waiting_;      // guarded by mutex_
  std::vector<Result> results_;    // guarded by mutex_
  std::function<void()> notify_;   // guarded by mutex_
  uint64_t generation_ = 0;        // guarded by mutex_; CancelAll() moves it on
  int idleThreads_ = 0;            // guarded by mutex_
  bool quit_ = false;              // guarded by mutex_
  std::vector<std::thread> threads_;  // worker thread only
};

}  // namespace vht::net
