// Where a network operation stands in its walk over the base URLs: every operation makes
// a fixed number of attempts on each base URL, in list order, without delay between
// them. A plain value; its owner (a one-shot request or a file range) uses it on the
// worker thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vht::net {

// Attempts on each base URL of a file range or a one-shot request before the next one.
inline constexpr int32_t kRetriesPerUrl = 3;

struct AttemptPosition {
  int32_t retry = 0;     // failed attempts on the current base URL
  int32_t urlIndex = 0;  // index of the base URL in use

  bool HasUrl(size_t urlCount) const {
    return urlIndex >= 0 && static_cast<size_t>(urlIndex) < urlCount;
  }
  // Counts a failed attempt; false when no base URL is left to try.
  bool Advance(int32_t retriesPerUrl, size_t urlCount) {
    if (++retry >= retriesPerUrl) {
      retry = 0;
      ++urlIndex;
    }
    return HasUrl(urlCount);
  }
};

}  // namespace vht::net
