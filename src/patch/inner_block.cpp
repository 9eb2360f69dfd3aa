/*
 * Parses the 32-byte inner header and splits the bytes after it into control, diff and extra
 * views. The three lengths are read before the magic is compared, so a caller sees them even on a
 * wrong magic. Offsets use saturating adds, so a huge length fails the bounds check instead of
 * wrapping.
 */
#include "patch/inner_block.h"

namespace vht::patch {

HeaderProblem ReadInnerHeader(std::span<const uint8_t> inner, InnerHeader* header) {
  if (inner.size() < kInnerHeaderSize) return HeaderProblem::kTooShort;
  header->controlLength = ReadPatchInteger(inner.data() + 8);
  header->diffLength = ReadPatchInteger(inner.data() + 16);
  header->newSize = ReadPatchInteger(inner.data() + 24);
  if (std::memcmp(inner.data(), kPatchMagic, kPatchMagicSize) != 0) return HeaderProblem::kWrongMagic;
  if (header->controlLength < 0 || header->diffLength < 0 || header->newSize < 0) {
    return HeaderProblem::kNegativeLength;
  }
  return HeaderProblem::kNone;
}

namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

}  // namespace

LayoutProblem LocateBlocks(std::span<const uint8_t> inner, const InnerHeader& header,
                           InnerBlocks* blocks, uint64_t* failedOffset) {
  // For example, controlLength 100 puts the diff block at 132; an inner block of 120 bytes then
  // gives kDiffOutside with failedOffset 132.
  uint64_t diffStart = SaturatingAdd(kInnerHeaderSize, static_cast<uint64_t>(header.controlLength));
  if (diffStart > inner.size()) {
    *failedOffset = diffStart;
    return LayoutProblem::kDiffOutside;
  }
  uint64_t extraStart = SaturatingAdd(diffStart, static_cast<uint64_t>(header.diffLength));
  if (extraStart > inner.size()) {
    *failedOffset = extraStart;
    return LayoutProblem::kExtraOutside;
  }
  blocks->control = inner.subspan(kInnerHeaderSize, diffStart - kInnerHeaderSize);
  blocks->diff = inner.subspan(diffStart, extraStart - diffStart);
  // The extra block takes every remaining byte; no header length limits it.
  blocks->extra = inner.subspan(extraStart);
  return LayoutProblem::kNone;
}

}  // namespace vht::patch
