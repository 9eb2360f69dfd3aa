#include "net/file_checker.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "base/env.h"
#include "base/md5.h"

namespace vht::net {
namespace {

// Flushes that wait on the disk at the same time are merged by the file system's journal,
// so a handful of threads keep many small files from costing a disk round trip each.
constexpr size_t kThreadsPerCore = 2;
constexpr size_t kMostCheckThreads = 8;
// Large enough that a read costs little beside hashing what it brought.
constexpr size_t kReadBufferBytes = 256 << 10;

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

size_t CheckThreadsFor(unsigned cores) {
  return std::clamp<size_t>(kThreadsPerCore * cores, kThreadsPerCore, kMostCheckThreads);
}

size_t ReadBuffersFor(unsigned cores) {
  return std::clamp<size_t>(cores, 1, CheckThreadsFor(cores));
}

bool FlushFileData(const std::string& path) {
  Env* env = Env::Default();
  int fd = env->Open(path, O_RDONLY, 0);
  if (fd < 0) return false;
  bool flushed = env->SyncData(fd);
  env->Close(fd);
  return flushed;
}

FileChecker::FileChecker()
    : maxThreads_(CheckThreadsFor(Cores())),
      buffers_(ReadBuffersFor(Cores()), kReadBufferBytes),
      follower_(buffers_) {}

void FileChecker::SetNotify(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::move(notify);
}

void FileChecker::Start(Check check) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(check));
  if (idleThreads_ == 0 && threads_.size() < maxThreads_) {
    threads_.emplace_back(&FileChecker::Main, this);
  } else {
    wake_.notify_one();
  }
}

std::vector<FileChecker::Result> FileChecker::TakeResults() {
  std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

void FileChecker::CancelAll() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    waiting_.clear();
    results_.clear();
  }
  follower_.ForgetAll();
}

void FileChecker::Stop() {
  CancelAll();
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  quit_ = false;
}

void FileChecker::Main() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleThreads_;
    wake_.wait(lock, [this] { return quit_ || !waiting_.empty(); });
    --idleThreads_;
    if (quit_) return;
    Check check = std::move(waiting_.front());
    waiting_.pop_front();
    uint64_t generation = generation_;
    lock.unlock();
    Result result = Run(check, generation);
    lock.lock();
    if (generation != generation_) continue;
    results_.push_back(std::move(result));
    if (notify_) notify_();
  }
}

bool FileChecker::IsCancelled(uint64_t generation) {
  std::lock_guard lock(mutex_);
  return generation != generation_;
}

FileChecker::Result FileChecker::Run(const Check& check, uint64_t generation) {
  Result result{check.id, false, {}};
  if (!check.md5.empty()) {
    if (check.followed) result.digest = follower_.Finish(check.path, check.size);
    // A follow that failed (a read error, or a cancel) leaves the whole file to hash.
    if (result.digest.empty() && !IsCancelled(generation)) {
      ReadBuffers::Lease buffer = buffers_.Borrow();
      Md5OfFileWith(check.path, buffer.piece(), &result.digest, nullptr);
    }
  }
  result.matches = check.md5.empty() || result.digest == check.md5;
  // A failed flush leaves the bytes in place; only their way to the disk is in doubt, and
  // the next check of the file (before it is applied) reads them again.
  if (result.matches) FlushFileData(check.path);
  return result;
}

}  // namespace vht::net
