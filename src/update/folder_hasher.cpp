#include "update/folder_hasher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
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

// False when the stop flag abandoned the file; an unreadable file is done without a result.
bool HashJob(HashRun& run, const Job& job) {
  int64_t counted = 0;
  auto afterPiece = [&](size_t length) {
    counted += static_cast<int64_t>(length);
    run.bytesDone.fetch_add(static_cast<int64_t>(length), std::memory_order_relaxed);
    return !run.Stopped();
  };
  VersionEntry entry;
  bool read = Md5OfFile(JoinPath(run.base, run.paths[job.index]), &entry.md5, &entry.size, afterPiece);
  if (!read && run.Stopped()) return false;
  if (read) run.results[job.index] = std::move(entry);
  // A file that changed size since it was listed still moves the progress by its listed size.
  run.bytesDone.fetch_add(job.size - counted, std::memory_order_relaxed);
  run.filesDone.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void HelperMain(HashRun& run) {
  while (!run.Stopped()) {
    size_t next = run.nextJob.fetch_add(1);
    if (next >= run.jobs.size() || !HashJob(run, run.jobs[next])) break;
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
    for (int i = 0; i < helpers; ++i) threads.emplace_back([&run] { HelperMain(run); });
    ReportUntilHelpersLeave(run, options);
  }
  if (run.filesDone.load() != static_cast<int64_t>(run.jobs.size())) return HashOutcome::kStopped;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (run.results[i]) (*map)[paths[i]] = std::move(*run.results[i]);
  }
  return HashOutcome::kComplete;
}

}  // namespace vht
