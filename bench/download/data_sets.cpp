/*
 * Writes the benchmark's data sets below a root folder and builds their version map. Publish walks
 * the tiers in order. For each file it draws a size with LogUniform from one shared state, fills
 * the file through WriteFile from a seed of its own, and stores the digest and size under the
 * file's relative path. The starting state and seeds are fixed, so the same tiers give the same
 * names, sizes and bytes on every run.
 */
#include "data_sets.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/md5.h"

namespace vht::bench {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * kKiB;

// Fills `size` bytes of `path` from a xorshift stream and returns the digest.
std::string WriteFile(const std::string& path, int64_t size, uint64_t seed) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  Md5 md5;
  // Each pass fills all 2^17 words, 1 MiB, and writes only what is left, so a 2.5 MiB file takes
  // three passes and the last writes 0.5 MiB; a size of 0 writes nothing and returns the digest of
  // no bytes.
  std::vector<uint64_t> block(1 << 17);
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (int64_t left = size; left > 0;) {
    for (uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size() * 8));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    md5.Update(block.data(), n);
    left -= static_cast<int64_t>(n);
  }
  return md5.FinalHex();
}

// Sizes spread evenly on a log scale between `low` and `high`; a fixed size draws nothing.
int64_t LogUniform(uint64_t* state, int64_t low, int64_t high) {
  // Returning before the state advances means a fixed-size tier leaves the sizes drawn for later
  // tiers unchanged.
  if (low == high) return low;
  *state = *state * 6364136223846793005ull + 1442695040888963407ull;
  double u = static_cast<double>(*state >> 11) / 9007199254740992.0;
  // u picks a point between the two logs: for 1 KiB to 64 KiB, u = 0.5 gives the exponent of the
  // middle log, 8 KiB.
  return static_cast<int64_t>(std::exp(std::log(low) + u * (std::log(high) - std::log(low))));
}

std::string SizeText(int64_t bytes) {
  // Whole MiB print as MiB and anything else as truncated KiB, so 65536 bytes reads "64 KiB" and
  // 200 MiB reads "200 MiB".
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes / kKiB) + " KiB";
}

std::string About(const std::vector<Tier>& tiers) {
  std::string about;
  for (const Tier& tier : tiers) {
    if (!about.empty()) about += ", ";
    about += std::to_string(tier.count) + " x " + SizeText(tier.low);
    if (tier.high != tier.low) about += "-" + SizeText(tier.high);
  }
  return about;
}

}  // namespace

std::vector<Tier> LargeFile(int64_t size) { return {{"one", ".pak", 1, size, size}}; }

std::vector<Tier> LoopbackMixedRelease() {
  return {{"Data/small", ".bin", 2000, kKiB, 64 * kKiB},
          {"Data/mid", ".bundle", 20, kMiB, 40 * kMiB},
          {"Data/big", ".pak", 2, 200 * kMiB, 200 * kMiB}};
}

std::vector<Tier> LinkMixedRelease() {
  return {{"Data/small", ".bin", 1000, 4 * kKiB, 256 * kKiB},
          {"Data/mid", ".bundle", 20, kMiB, 12 * kMiB},
          {"Data/big", ".pak", 1, 150 * kMiB, 150 * kMiB}};
}

Dataset Publish(const std::string& name, const std::vector<Tier>& tiers, const std::string& root) {
  Dataset set{name, About(tiers), {}, 0, 0};
  uint64_t sizeState = 2024;
  uint64_t contentSeed = 1;
  for (const Tier& tier : tiers) {
    for (int i = 0; i < tier.count; ++i) {
      std::string path = tier.folder + "/" + std::to_string(i) + tier.suffix;
      int64_t size = LogUniform(&sizeState, tier.low, tier.high);
      // contentSeed counts on across tiers, so every file in a set is written from a different
      // seed.
      set.map[path] = {WriteFile(root + "/" + name + "/" + path, size, contentSeed++), size};
      set.bytes += size;
    }
  }
  set.files = set.map.size();
  return set;
}

}  // namespace vht::bench
