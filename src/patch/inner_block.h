// The inner block of a patch: its 32-byte header, where the control, diff and extra blocks
// lie, and the walk over the control entries that both appliers drive. Views only: the
// caller owns the bytes. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "patch/patch_integer.h"

namespace vht::patch {

inline constexpr char kPatchMagic[] = "BSDIFN40";
inline constexpr size_t kPatchMagicSize = 8;
inline constexpr size_t kInnerHeaderSize = 32;
inline constexpr size_t kControlEntrySize = 3 * kPatchIntegerSize;

struct InnerHeader {
  int64_t controlLength = 0;
  int64_t diffLength = 0;
  int64_t newSize = 0;
};

enum class HeaderProblem { kNone, kTooShort, kWrongMagic, kNegativeLength };

// Reads the header; `header` is filled whenever the block holds 32 bytes, so that a caller
// can order its own checks.
HeaderProblem ReadInnerHeader(std::span<const uint8_t> inner, InnerHeader* header);

struct InnerBlocks {
  std::span<const uint8_t> control;
  std::span<const uint8_t> diff;
  std::span<const uint8_t> extra;
};

enum class LayoutProblem { kNone, kDiffOutside, kExtraOutside };

// Splits a block whose header has no problem. On a problem `failedOffset` is where the
// missing block would have started (saturated at UINT64_MAX).
LayoutProblem LocateBlocks(std::span<const uint8_t> inner, const InnerHeader& header,
                           InnerBlocks* blocks, uint64_t* failedOffset);

// Where a walk over the control entries stopped. The values are the streaming applier's
// statuses; the in-memory applier reports any of them as a corrupt patch.
enum WalkStatus : int {
  kWalkDone = 0,
  kWalkControlTruncated = -1,  // the control block ended inside an entry
  kWalkAddOutOfRange = -2,     // a negative length, an add part past the new size, or an old position past 64 bits
  kWalkAddFailed = -3,         // the diff block ran out, the new file could not be written, or the user quit
  kWalkCopyOutOfRange = -4,    // the copy part would pass the new size
  kWalkCopyFailed = -5,        // the extra block ran out, the new file could not be written, or the user quit
  kWalkQuit = -6,              // the user quit between entries
};

// Drives `sink` through the entries until `newSize` bytes are produced. The sink provides
//   bool Add(int64_t oldPos, std::span<const uint8_t> diff)  new bytes = diff + old bytes from oldPos
//   bool Copy(std::span<const uint8_t> extra)                new bytes = extra
//   bool QuitRequested()                                     asked after every entry
// and is called once per entry part, never per byte.
template <class Sink>
int WalkControl(const InnerBlocks& blocks, int64_t newSize, Sink& sink) {
  std::span<const uint8_t> control = blocks.control;
  size_t diffPos = 0;
  size_t extraPos = 0;
  int64_t newPos = 0;
  int64_t oldPos = 0;
  while (newPos < newSize) {
    if (control.size() < kControlEntrySize) return kWalkControlTruncated;
    int64_t add = ReadPatchInteger(control.data());
    int64_t copy = ReadPatchInteger(control.data() + kPatchIntegerSize);
    int64_t seek = ReadPatchInteger(control.data() + 2 * kPatchIntegerSize);
    control = control.subspan(kControlEntrySize);

    if (add < 0 || copy < 0 || add > newSize - newPos) return kWalkAddOutOfRange;
    if (static_cast<uint64_t>(add) > blocks.diff.size() - diffPos) return kWalkAddFailed;
    if (!sink.Add(oldPos, blocks.diff.subspan(diffPos, static_cast<size_t>(add)))) return kWalkAddFailed;
    diffPos += static_cast<size_t>(add);
    newPos += add;

    if (copy > newSize - newPos) return kWalkCopyOutOfRange;
    if (static_cast<uint64_t>(copy) > blocks.extra.size() - extraPos) return kWalkCopyFailed;
    if (!sink.Copy(blocks.extra.subspan(extraPos, static_cast<size_t>(copy)))) return kWalkCopyFailed;
    extraPos += static_cast<size_t>(copy);
    newPos += copy;

    if (sink.QuitRequested()) return kWalkQuit;
    if (__builtin_add_overflow(oldPos, add, &oldPos) || __builtin_add_overflow(oldPos, seek, &oldPos)) {
      return kWalkAddOutOfRange;
    }
  }
  return kWalkDone;
}

// Fills `out` (length bytes) with the old bytes from `oldPos` on, zero where a position
// lies before the start or past the end of the old file. `readOld(dst, count, offset)`
// reads bytes that lie inside the old file and returns false on failure.
template <class ReadOld>
bool PlaceOldBytes(uint8_t* out, size_t length, int64_t oldPos, int64_t oldSize, ReadOld&& readOld) {
  size_t skip = 0;
  if (oldPos < 0) {
    uint64_t before = uint64_t(0) - static_cast<uint64_t>(oldPos);
    skip = before < length ? static_cast<size_t>(before) : length;
  }
  size_t inside = 0;
  if (oldPos < oldSize && skip < length) {
    uint64_t start = oldPos < 0 ? 0 : static_cast<uint64_t>(oldPos);
    uint64_t available = static_cast<uint64_t>(oldSize) - start;
    inside = available < length - skip ? static_cast<size_t>(available) : length - skip;
    if (!readOld(out + skip, inside, static_cast<int64_t>(start))) return false;
  }
  std::memset(out, 0, skip);
  std::memset(out + skip + inside, 0, length - skip - inside);
  return true;
}

// out[i] = out[i] + diff[i] (mod 256); the loop the compiler turns into vector adds.
inline void AddDiffBytes(uint8_t* __restrict out, const uint8_t* __restrict diff, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(out[i] + diff[i]);
}

// out[i] = old[i] + diff[i] (mod 256), for old bytes already in memory: one pass.
inline void SumBytes(uint8_t* __restrict out, const uint8_t* __restrict old, const uint8_t* __restrict diff,
                     size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(old[i] + diff[i]);
}

}  // namespace vht::patch
