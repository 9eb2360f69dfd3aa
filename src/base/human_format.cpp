/*
 * Formats byte counts, durations, percentages and numbers as short texts through snprintf into
 * 64-byte buffers.
 */
#include "base/human_format.h"

#include <algorithm>
#include <cstdio>

namespace vht {

std::string FormatSizeText(int64_t bytes) {
  constexpr double kGiB = 1073741824.0, kMiB = 1048576.0, kKiB = 1024.0;
  char text[64];
  double n = static_cast<double>(bytes);
  // Binary units: 1536 bytes gives " 1.50KB", 3221225472 gives " 3.00G"; anything below 1 MiB,
  // negatives included, uses KB.
  if (n >= kGiB) {
    std::snprintf(text, sizeof text, "%5.2fG", n / kGiB);
  } else if (n >= kMiB) {
    std::snprintf(text, sizeof text, "%5.2fM", n / kMiB);
  } else {
    std::snprintf(text, sizeof text, "%5.2fKB", n / kKiB);
  }
  return text;
}

int32_t PercentDone(int64_t doneBytes, int64_t totalBytes) {
  if (totalBytes < 1) return 100;
  // The share is truncated, not rounded: 999 of 1000 gives 99.
  const double share = static_cast<double>(std::clamp<int64_t>(doneBytes, 0, totalBytes)) / static_cast<double>(totalBytes);
  return static_cast<int32_t>(share * 100.0);
}

std::string FormatDurationText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[64];
  // Hours are not wrapped at 24: 90061 seconds gives "25:01:01".
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
  return text;
}

std::string FormatThreeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace vht
