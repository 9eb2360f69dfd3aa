#include "net/digest_follower.h"

#include <fcntl.h>

#include <algorithm>

#include "base/env.h"
#include "base/md5.h"

namespace vht::net {

struct DigestFollower::Job {
  explicit Job(std::string p) : path(std::move(p)) {}
  ~Job() {
    if (fd >= 0) Env::Default()->Close(fd);
  }
  const std::string path;
  int64_t ready = 0;   // written for good up to here; guarded by mutex_
  int64_t hashed = 0;  // guarded by mutex_
  bool failed = false;     // guarded by mutex_
  bool finishing = false;  // Finish() waits for it; guarded by mutex_
  bool busy = false;       // the helper is reading; guarded by mutex_
  int fd = -1;          // helper only
  Md5 md5;              // helper only, until `hashed` reaches what Finish() waits for
};

DigestFollower::~DigestFollower() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DigestFollower::Follow(const std::string& path) {
  std::lock_guard lock(mutex_);
  jobs_[path] = std::make_shared<Job>(path);
  if (!thread_.joinable()) thread_ = std::thread(&DigestFollower::Main, this);
}

bool DigestFollower::IsFollowing(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return jobs_.count(path) != 0;
}

void DigestFollower::Advance(const std::string& path, int64_t offset) {
  {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(path);
    if (it == jobs_.end() || offset <= it->second->ready) return;
    it->second->ready = offset;
    if (!HasWork(*it->second)) return;
  }
  wake_.notify_one();
}

std::string DigestFollower::Finish(const std::string& path, int64_t size) {
  std::unique_lock lock(mutex_);
  auto it = jobs_.find(path);
  if (it == jobs_.end()) return {};
  std::shared_ptr<Job> job = it->second;
  job->ready = std::max(job->ready, size);
  job->finishing = true;
  wake_.notify_one();
  progress_.wait(lock, [&] { return job->failed || (job->hashed >= size && !job->busy); });
  // The path may be followed afresh meanwhile; that newer job stays.
  if (auto it = jobs_.find(path); it != jobs_.end() && it->second == job) jobs_.erase(it);
  if (job->failed || job->hashed != size) return {};
  return job->md5.FinalHex();
}

void DigestFollower::Forget(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(path);
    if (it == jobs_.end()) return;
    it->second->failed = true;
    jobs_.erase(it);
  }
  progress_.notify_all();
}

void DigestFollower::ForgetAll() {
  {
    std::lock_guard lock(mutex_);
    for (auto& [path, job] : jobs_) job->failed = true;
    jobs_.clear();
  }
  progress_.notify_all();
}

std::shared_ptr<DigestFollower::Job> DigestFollower::NextJob() {
  std::unique_lock lock(mutex_);
  std::shared_ptr<Job> next;
  wake_.wait(lock, [&] {
    for (auto& [path, job] : jobs_) {
      if (HasWork(*job)) {
        next = job;
        break;
      }
    }
    return quit_ || next != nullptr;
  });
  if (next) next->busy = true;
  return quit_ ? nullptr : next;
}

// The helper reads whole buffers, except for the end of a file that is being finished.
bool DigestFollower::HasWork(const Job& job) const {
  int64_t waiting = job.ready - job.hashed;
  return !job.failed && !job.busy &&
         (waiting >= static_cast<int64_t>(buffers_.bytes()) || (job.finishing && waiting > 0));
}

void DigestFollower::Main() {
  while (std::shared_ptr<Job> job = NextJob()) HashSome(*job);
}

// Hashes one piece of `job`; the job may be forgotten meanwhile, which only wastes it.
void DigestFollower::HashSome(Job& job) {
  int64_t from, to;
  {
    std::lock_guard lock(mutex_);
    from = job.hashed;
    to = std::min<int64_t>(job.ready, from + static_cast<int64_t>(buffers_.bytes()));
  }
  ReadBuffers::Lease buffer = buffers_.Borrow();
  if (job.fd < 0) job.fd = Env::Default()->Open(job.path, O_RDONLY, 0);
  ssize_t n = -1;
  if (job.fd >= 0) {
    n = Env::Default()->ReadAt(job.fd, buffer.piece().data(), static_cast<size_t>(to - from), from);
  }
  if (n > 0) {
    job.md5.Update(buffer.piece().data(), static_cast<size_t>(n));
    // The hashed piece starts on its way to the disk now, so that the flush before the
    // file is reported complete has little left to wait for.
    Env::Default()->StartWriteBack(job.fd, from, n);
  }
  {
    std::lock_guard lock(mutex_);
    if (n > 0) {
      job.hashed += n;
    } else {
      job.failed = true;
    }
    job.busy = false;
  }
  progress_.notify_all();
}

}  // namespace vht::net
