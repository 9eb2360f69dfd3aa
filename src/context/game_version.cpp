/*
 * Parses F1_F2_F3 version strings into three 64-bit fields, then formats them for players or
 * compares them, weighing the first field, then the third, then the second.
 */
#include "context/game_version.h"

#include <array>
#include <charconv>

namespace vht {
namespace {

using GameVersion = std::array<int64_t, 3>;

bool ParseGameVersion(const std::string& text, GameVersion* version) {
  size_t start = 0;
  for (int field = 0; field < 3; ++field) {
    size_t end = field < 2 ? text.find('_', start) : text.size();
    // An empty field, or no "_" before the first or second field's end, rejects the text.
    if (end == std::string::npos || end == start) return false;
    auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, (*version)[field]);
    // Rejects negatives, overflow and trailing characters, so "1_2_3_4" fails in the third field.
    if (ec != std::errc() || ptr != text.data() + end || (*version)[field] < 0) return false;
    start = end + 1;
  }
  return true;
}

// Orders by the first field, then the third, then the second.
int CompareFields(const GameVersion& a, const GameVersion& b) {
  for (int field : {0, 2, 1}) {
    if (a[field] != b[field]) return a[field] < b[field] ? -1 : 1;
  }
  return 0;
}

}  // namespace

bool IsGameVersion(const std::string& version) {
  GameVersion unused;
  return ParseGameVersion(version, &unused);
}

std::string FormatGameVersion(const std::string& version) {
  GameVersion v;
  if (!ParseGameVersion(version, &v)) return version;
  int64_t f1 = v[0];
  std::string out;
  // Worked: 1020304_7_5 emits "1." and leaves 20304, then "2." and "3.", ending with "4.5.7",
  // giving 1.2.3.4.5.7.
  if (f1 > 1000000) {
    out += std::to_string(f1 / 1000000) + ".";
    f1 %= 1000000;
  }
  for (int64_t group : {10000, 100}) {
    if (f1 <= group) {
      out += "0.";
    } else {
      out += std::to_string(f1 / group) + ".";
      f1 %= group;
    }
  }
  out += std::to_string(f1) + "." + std::to_string(v[2]) + "." + std::to_string(v[1]);
  return out;
}

int32_t CompareGameVersions(const std::string& candidate, const std::string& local,
                            const std::string& remote) {
  if (candidate.empty()) return 0;
  if (local.empty()) return -1;
  GameVersion c, l, r;
  if (!ParseGameVersion(candidate, &c)) return -2;
  if (!ParseGameVersion(local, &l)) return -3;
  if (!remote.empty()) {
    if (!ParseGameVersion(remote, &r)) return -4;
    // A remote equal to the local version adds nothing, so only the local comparison below
    // decides.
    if (r != l) {
      int order = CompareFields(c, r);
      if (order < 0) return -7;
      if (order > 0) return -5;
    }
  }
  // Example: candidate 5_0_1 against local 5_0_0 with no remote gives 1; swapping them gives -6.
  return CompareFields(c, l) > 0 ? 1 : -6;
}

}  // namespace vht
