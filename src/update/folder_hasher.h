// Hashing a list of files into a version map on every core. The calling thread starts
// helper threads, hands them the files largest first and joins them before it returns;
// only the calling thread runs the progress callback. Each helper hashes several files at
// once in MD5 vector lanes, holding one 64 KiB piece per lane (1 MiB with 16 lanes).
// Helpers share nothing but atomic counters and each its own result slots, which the
// calling thread reads after the join.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/md5_lanes.h"
#include "update/version_map.h"

namespace vht {

struct HashProgress {
  int64_t filesDone = 0;
  int64_t filesTotal = 0;
  int64_t bytesDone = 0;   // a finished file counts with the size it was listed with
  int64_t bytesTotal = 0;  // the files' sizes when they were listed

  // 0 to 1 by bytes, each file also weighing one byte so that empty files move it.
  double Fraction() const;
  bool operator==(const HashProgress&) const = default;
};

struct HashOptions {
  int threads = 0;                          // helper threads; 0 = one per core
  const std::atomic<bool>* stop = nullptr;  // checked before each piece of a file
  // Called on the calling thread when the progress changed: at most every 50 ms while
  // hashing (also in the middle of a big file) and once more when all helpers are done.
  std::function<void(const HashProgress&)> onProgress;
  // How a helper hashes: as many files at once as lanes of this width, or (none) one
  // file at a time through OpenSSL's serial MD5, as also when there are no more files
  // than helpers.
  std::optional<Md5LaneWidth> lanes = WidestMd5LaneWidth();
};

enum class HashOutcome { kComplete, kStopped };

// Stores the digest and size of each file of `paths` (relative to `base`) that can be
// read into `map` under its relative path, inserting or replacing: the same entries a
// loop over `paths` in order gives. Files are streamed in pieces of bounded size. On
// kStopped (the stop flag was seen before every file was hashed) `map` is unchanged.
HashOutcome HashFiles(const std::string& base, const std::vector<std::string>& paths,
                      VersionMap* map, const HashOptions& options = {});

}  // namespace vht
