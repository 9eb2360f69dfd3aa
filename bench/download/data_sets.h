// The data sets the download benchmark publishes below nginx's root: file contents from
// a seeded xorshift stream (the same bytes every run), sizes drawn log-uniformly per
// tier, and the version map with their digests. Used by the benchmark's one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/version_map.h"

namespace vht::bench {

// Files of one kind: `count` sizes log-uniform between `low` and `high` bytes, named
// "<folder>/<index><suffix>".
struct Tier {
  std::string folder;
  std::string suffix;
  int count;
  int64_t low;
  int64_t high;
};

struct Dataset {
  std::string name;   // the folder below the root, and the name on the command line
  std::string about;  // the tiers in words, for the report
  VersionMap map;
  int64_t bytes = 0;
  size_t files = 0;
};

// One large file.
std::vector<Tier> LargeFile(int64_t size);
// 2000 files of 1-64 KiB, 20 of 1-40 MiB and two of 200 MiB: about 600 MiB.
std::vector<Tier> LoopbackMixedRelease();
// 1000 files of 4-256 KiB, 20 of 1-12 MiB and one of 150 MiB: about 320 MB.
std::vector<Tier> LinkMixedRelease();

// Writes the tiers' files to `root`/`name` and returns their map.
Dataset Publish(const std::string& name, const std::vector<Tier>& tiers, const std::string& root);

}  // namespace vht::bench
