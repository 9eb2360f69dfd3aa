// Digests of large files computed on a helper thread while their bytes arrive. Owned by
// the file checker, whose read buffers it borrows a piece at a time; the worker thread
// follows, advances and forgets files, a check thread finishes them; the destructor stops
// the helper.
//
// The download manager tells how far each followed file is written without gaps; the
// helper reads and hashes up to there, so that the check of a finished file only waits
// for the part that was still missing, and starts each hashed piece's write-back, so that
// the flush of the finished file is short. A forgotten file's descriptor is closed as
// soon as the helper lets go of it, and a Finish() waiting for it gives up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/read_buffers.h"

namespace vht::net {

class DigestFollower {
 public:
  explicit DigestFollower(ReadBuffers& buffers) : buffers_(buffers) {}
  ~DigestFollower();
  DigestFollower(const DigestFollower&) = delete;
  DigestFollower& operator=(const DigestFollower&) = delete;

  // Starts hashing `path` afresh from its first byte.
  void Follow(const std::string& path);
  bool IsFollowing(const std::string& path) const;
  // Every byte of `path` before `offset` is written for good.
  void Advance(const std::string& path, int64_t offset);
  // Waits until the first `size` bytes are hashed and returns their digest; empty when the
  // file is not followed, could not be read that far or was forgotten meanwhile. The file
  // is no longer followed.
  std::string Finish(const std::string& path, int64_t size);
  void Forget(const std::string& path);
  void ForgetAll();

 private:
  struct Job;
  void Main();
  std::shared_ptr<Job> NextJob();
  bool HasWork(const Job& job) const;
  void HashSome(Job& job);

  ReadBuffers& buffers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable progress_;
  std::map<std::string, std::shared_ptr<Job>> jobs_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace vht::net
