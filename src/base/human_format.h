// The size and duration texts players see in progress lines: sizes as "%5.2fG",
// "%5.2fM" or "%5.2fKB" (thresholds 2^30 and 2^20 bytes) and durations as
// "%02d:%02d:%02d" with hours not limited to two digits.
#pragma once

#include <cstdint>
#include <string>

namespace vht {

std::string FormatSizeText(int64_t bytes);
std::string FormatDurationText(int64_t seconds);
// How much of `totalBytes` is done, in whole percent from 0 to 100 (100 when there is
// nothing to do): figures that ran past their total never show above 100.
int32_t PercentDone(int64_t doneBytes, int64_t totalBytes);
// "%.3f", the form usage reports give speeds and sizes in.
std::string FormatThreeDecimals(double value);

}  // namespace vht
