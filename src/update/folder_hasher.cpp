#include "update/folder_hasher.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/file_util.h"
#include "base/md5.h"

namespace vht {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(50);

struct Job {
  size_t index;  // position in the caller's list, which decides the key and who wins
  int64_t size;  // as listed; what the progress counts for the file once it is done
};

// Everything the helpers share. Each result slot is written by the one helper that
// took its job and read by the calling thread after the join.
struct HashRun {
  HashRun(const std::string& base, const std::vector<std::string>& paths,
          const std::atomic<bool>* stop)
      : base(base), paths(paths), stop(stop) {}

  std::string base;
  const std::vector<std::string>& paths;
  const std::atomic<bool>* stop;
  std::vector<Job> jobs;  // largest first, so the last files handed out are the small ones
  std::vector<std::optional<VersionEntry>> results;
  std::atomic<size_t> nextJob{0};
  std::atomic<int64_t> filesDone{0};
  std::atomic<int64_t> bytesDone{0};
  int64_t bytesTotal = 0;

  std::mutex mutex;
  std::condition_variable helperDone;
  int helpersRunning = 0;  // under `mutex`

  bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

void ListJobs(HashRun& run) {
  run.jobs.reserve(run.paths.size());
  for (size_t i = 0; i < run.paths.size(); ++i) {
    int64_t size = std::max<int64_t>(FileSize(JoinPath(run.base, run.paths[i])), 0);
    run.jobs.push_back({i, size});
    run.bytesTotal += size;
  }
  std::stable_sort(run.jobs.begin(), run.jobs.end(),
                   [](const Job& a, const Job& b) { return a.size > b.size; });
  run.results.resize(run.paths.size());
}

// Counts a file as done, with its entry unless it could not be read. A file that changed
// size since it was listed still moves the progress by its listed size.
void FinishJob(HashRun& run, const Job& job, int64_t counted, VersionEntry* entry) {
  if (entry != nullptr) run.results[job.index] = std::move(*entry);
  run.bytesDone.fetch_add(job.size - counted, std::memory_order_relaxed);
  run.filesDone.fetch_add(1, std::memory_order_relaxed);
}

const Job* TakeJob(HashRun& run) {
  if (run.Stopped()) return nullptr;
  size_t next = run.nextJob.fetch_add(1);
  return next < run.jobs.size() ? &run.jobs[next] : nullptr;
}

// False when the stop flag abandoned the file; an unreadable file is done without a result.
bool HashJobSerially(HashRun& run, const Job& job) {
  int64_t counted = 0;
  auto afterPiece = [&](size_t length) {
    counted += static_cast<int64_t>(length);
    run.bytesDone.fetch_add(static_cast<int64_t>(length), std::memory_order_relaxed);
    return !run.Stopped();
  };
  VersionEntry entry;
  bool read = Md5OfFile(JoinPath(run.base, run.paths[job.index]), &entry.md5, &entry.size, afterPiece);
  if (!read && run.Stopped()) return false;
  FinishJob(run, job, counted, read ? &entry : nullptr);
  return true;
}

void HashSerially(HashRun& run) {
  for (const Job* job = TakeJob(run); job != nullptr && HashJobSerially(run, *job); job = TakeJob(run)) {
  }
}

// One helper's files in MD5 lanes: each lane streams its own file a piece at a time and
// takes the next file when its file is done, so the lanes stay busy until the list runs out.
class LaneHasher {
 public:
  LaneHasher(HashRun& run, Md5LaneWidth width) : run_(run), lanes_(width), files_(lanes_.Count()) {}

  ~LaneHasher() {
    for (LaneFile& file : files_) CloseFile(file);
  }

  // Returns when every file is done or the stop flag abandoned the rest. A lane whose
  // next piece is still on its way from the disk waits while the others go on; only when
  // every busy lane waits does the helper block, on the first of them.
  void Run() {
    for (;;) {
      bool busy = false;
      for (int lane = 0; lane < lanes_.Count(); ++lane) {
        busy = (lanes_.Drained(lane) ? Refill(lane, false) : true) || busy;
      }
      if (!busy || run_.Stopped()) return;
      if (!lanes_.Advance()) WaitForOneLane();
    }
  }

 private:
  static constexpr size_t kPiece = 64 << 10;
  // The start of every file is asked for on opening, so that with a cold cache the disk
  // has all the lanes' small files at once; the system's read-ahead takes it from there.
  static constexpr int64_t kReadAhead = 1 << 20;
  static constexpr int64_t kColdReadAhead = 4 << 20;

  struct LaneFile {
    const Job* job = nullptr;
    int fd = -1;
    int64_t counted = 0;  // bytes read so far
    int64_t askedUpTo = 0;  // the end of the range last asked for ahead of reading
    bool closed = false;  // read to its end; the lane's digest is the file's once drained
    std::unique_ptr<char[]> piece;
  };

  static void CloseFile(LaneFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    file.job = nullptr;
    file.counted = 0;
    file.askedUpTo = 0;
    file.closed = false;
  }

  void WaitForOneLane() {
    for (int lane = 0; lane < lanes_.Count(); ++lane) {
      if (files_[static_cast<size_t>(lane)].job != nullptr) {
        Refill(lane, true);
        return;
      }
    }
  }

  // Gives a drained lane its next piece or its next file; false when it has neither.
  // Without `wait`, a piece that is not in the page cache yet is asked for and left for
  // a later call (the lane stays drained).
  bool Refill(int lane, bool wait) {
    LaneFile& file = files_[static_cast<size_t>(lane)];
    for (;;) {
      if (file.closed) {
        VersionEntry entry{lanes_.DigestHex(lane), file.counted};
        Finish(file, &entry);
      }
      if (file.job == nullptr && !Open(lane, file)) return false;
      if (run_.Stopped()) return false;
      ssize_t n = ReadPiece(file, wait);
      if (n < 0 && errno == EAGAIN) return true;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        Finish(file, nullptr);
        continue;
      }
      if (n == 0) {
        lanes_.Close(lane);
        file.closed = true;
        return true;
      }
      lanes_.Queue(lane, file.piece.get(), static_cast<size_t>(n));
      file.counted += n;
      run_.bytesDone.fetch_add(n, std::memory_order_relaxed);
      if (!lanes_.Drained(lane)) return true;  // else less than a block came: read on
    }
  }

  // Reads the file's next piece. A piece that is not in the page cache first asks for the
  // next kColdReadAhead bytes, so that lanes reading a cold folder keep many requests in
  // flight; a warm cache never pays for it. Without `wait` such a piece fails with EAGAIN.
  static ssize_t ReadPiece(LaneFile& file, bool wait) {
    iovec piece{file.piece.get(), kPiece};
    ssize_t n = ::preadv2(file.fd, &piece, 1, -1, RWF_NOWAIT);
    int error = errno;
    if (n >= 0 || (error != EAGAIN && error != EOPNOTSUPP)) return n;
    if (file.counted + static_cast<int64_t>(kPiece) > file.askedUpTo) {
      file.askedUpTo = file.counted + kColdReadAhead;
      ::posix_fadvise(file.fd, file.counted, kColdReadAhead, POSIX_FADV_WILLNEED);
    }
    if (!wait && error == EAGAIN) {
      errno = EAGAIN;
      return -1;
    }
    return ::read(file.fd, file.piece.get(), kPiece);
  }

  // Takes the next file that opens, skipping (and counting as done) those that do not.
  bool Open(int lane, LaneFile& file) {
    for (const Job* job = TakeJob(run_); job != nullptr; job = TakeJob(run_)) {
      file.fd = ::open(JoinPath(run_.base, run_.paths[job->index]).c_str(), O_RDONLY | O_CLOEXEC);
      file.job = job;
      if (file.fd < 0) {
        Finish(file, nullptr);
        continue;
      }
      ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      ::posix_fadvise(file.fd, 0, kReadAhead, POSIX_FADV_WILLNEED);
      // Not zero-filled: nothing reads a piece beyond what read() put there.
      if (!file.piece) file.piece = std::make_unique_for_overwrite<char[]>(kPiece);
      lanes_.Start(lane);
      return true;
    }
    return false;
  }

  void Finish(LaneFile& file, VersionEntry* entry) {
    FinishJob(run_, *file.job, file.counted, entry);
    CloseFile(file);
  }

  HashRun& run_;
  Md5Lanes lanes_;
  std::vector<LaneFile> files_;
};

void HelperMain(HashRun& run, std::optional<Md5LaneWidth> lanes) {
  if (lanes) {
    LaneHasher(run, *lanes).Run();
  } else {
    HashSerially(run);
  }
  std::lock_guard lock(run.mutex);
  --run.helpersRunning;
  run.helperDone.notify_one();
}

HashProgress Snapshot(const HashRun& run) {
  return {run.filesDone.load(), static_cast<int64_t>(run.jobs.size()), run.bytesDone.load(),
          run.bytesTotal};
}

// Runs on the calling thread until every helper has left.
void ReportUntilHelpersLeave(HashRun& run, const HashOptions& options) {
  std::optional<HashProgress> reported;
  std::unique_lock lock(run.mutex);
  for (bool finished = false; !finished;) {
    finished = run.helperDone.wait_for(lock, kProgressInterval, [&] { return run.helpersRunning == 0; });
    HashProgress now = Snapshot(run);
    if (!options.onProgress || now == reported) continue;
    lock.unlock();
    options.onProgress(now);
    reported = now;
    lock.lock();
  }
}

int HelperCount(const HashOptions& options, size_t jobs) {
  int wanted = options.threads > 0 ? options.threads
                                   : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return static_cast<int>(std::min<size_t>(static_cast<size_t>(wanted), jobs));
}

}  // namespace

double HashProgress::Fraction() const {
  int64_t total = bytesTotal + filesTotal;
  if (total == 0) return 1.0;
  return std::clamp(static_cast<double>(bytesDone + filesDone) / static_cast<double>(total), 0.0, 1.0);
}

HashOutcome HashFiles(const std::string& base, const std::vector<std::string>& paths,
                      VersionMap* map, const HashOptions& options) {
  HashRun run(base, paths, options.stop);
  ListJobs(run);
  {
    int helpers = HelperCount(options, run.jobs.size());
    run.helpersRunning = helpers;
    std::vector<std::jthread> threads;
    // With no more files than helpers, each helper's other lanes would stay empty.
    std::optional<Md5LaneWidth> lanes = run.jobs.size() > static_cast<size_t>(helpers) ? options.lanes : std::nullopt;
    for (int i = 0; i < helpers; ++i) threads.emplace_back([&run, lanes] { HelperMain(run, lanes); });
    ReportUntilHelpersLeave(run, options);
  }
  if (run.filesDone.load() != static_cast<int64_t>(run.jobs.size())) return HashOutcome::kStopped;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (run.results[i]) (*map)[paths[i]] = std::move(*run.results[i]);
  }
  return HashOutcome::kComplete;
}

}  // namespace vht
