/*
 * Drives the multi-lane MD5: each lane keeps its queued whole blocks and a 128-byte tail, and
 * Advance runs the width's compressor over all busy lanes. It runs for as many blocks as the
 * shortest of those lanes holds. The chaining values live in `state_` as words[w][lane], shared by
 * every compressor. A lone busy lane, or a block joined across two queued pieces, goes through the
 * one-lane portable rounds instead.
 */
#include "base/md5_lanes.h"

#include <algorithm>
#include <cstring>

#include "base/hex_digest.h"
#include "base/md5_lane_rounds.h"

namespace vht {
namespace {

constexpr size_t kBlock = 64;
constexpr uint32_t kInitial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Lanes in plain arrays; compilers turn the loops into whatever vectors the baseline
// instruction set has. One lane is plain scalar MD5.
template <int lanes>
struct PortableVector {
  static constexpr int kLanes = lanes;
  uint32_t v[kLanes];

#define VHT_PORTABLE_LANEWISE(name, expression)                                   \
  [[gnu::always_inline]] static PortableVector name(PortableVector a, PortableVector b) { \
    PortableVector r;                                                             \
    for (int i = 0; i < kLanes; ++i) r.v[i] = (expression);                       \
    return r;                                                                     \
  }
  VHT_PORTABLE_LANEWISE(Add, a.v[i] + b.v[i])
  VHT_PORTABLE_LANEWISE(And, a.v[i] & b.v[i])
  VHT_PORTABLE_LANEWISE(Xor, a.v[i] ^ b.v[i])
  VHT_PORTABLE_LANEWISE(OrNot, a.v[i] | ~b.v[i])
#undef VHT_PORTABLE_LANEWISE

  template <int n>
  [[gnu::always_inline]] static PortableVector RotateLeft(PortableVector a) {
    PortableVector r;
    // Every n comes from kShift and lies between 4 and 23, so neither shift reaches 32.
    for (int i = 0; i < kLanes; ++i) r.v[i] = (a.v[i] << n) | (a.v[i] >> (32 - n));
    return r;
  }
  [[gnu::always_inline]] static PortableVector Broadcast(uint32_t x) {
    PortableVector r;
    for (int i = 0; i < kLanes; ++i) r.v[i] = x;
    return r;
  }
  [[gnu::always_inline]] static PortableVector Load(const uint32_t* p) {
    PortableVector r;
    std::memcpy(r.v, p, sizeof r.v);
    return r;
  }
  [[gnu::always_inline]] static void Store(uint32_t* p, PortableVector a) { std::memcpy(p, a.v, sizeof a.v); }
  static void LoadWords(const unsigned char* const* blocks, size_t offset, PortableVector* words) {
    md5_lane_rounds::LoadWordsOneByOne(blocks, offset, words);
  }
};

Md5Lanes::Compressor CompressorOf(Md5LaneWidth width) {
  switch (width) {
    case Md5LaneWidth::kAvx512: return CompressMd5LanesAvx512;
    case Md5LaneWidth::kAvx2: return CompressMd5LanesAvx2;
    case Md5LaneWidth::kPortable: break;
  }
  return CompressMd5LanesPortable;
}

}  // namespace

void CompressMd5LanesPortable(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  md5_lane_rounds::Compress<PortableVector<4>>(state, blocks, count);
}

#if !defined(__x86_64__)
// Never chosen: the wide widths are not supported on other processors.
void CompressMd5LanesAvx2(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  CompressMd5LanesPortable(state, blocks, count);
}
void CompressMd5LanesAvx512(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  CompressMd5LanesPortable(state, blocks, count);
}
#endif

bool Md5LaneWidthSupported(Md5LaneWidth width) {
#if defined(__x86_64__)
  __builtin_cpu_init();  // callers may run before the processor model is read at start-up
  switch (width) {
    case Md5LaneWidth::kAvx512: return __builtin_cpu_supports("avx512f");
    case Md5LaneWidth::kAvx2: return __builtin_cpu_supports("avx2");
    case Md5LaneWidth::kPortable: return true;
  }
#endif
  // Off x86-64 only the portable width runs; on x86-64 the switch has already answered every
  // enumerator.
  return width == Md5LaneWidth::kPortable;
}

Md5LaneWidth WidestMd5LaneWidth() {
  for (Md5LaneWidth width : {Md5LaneWidth::kAvx512, Md5LaneWidth::kAvx2}) {
    if (Md5LaneWidthSupported(width)) return width;
  }
  return Md5LaneWidth::kPortable;
}

// The width's value is its lane count, so count_ bounds every lane loop and the pointer table in
// Advance.
Md5Lanes::Md5Lanes(Md5LaneWidth width)
    : compress_(CompressorOf(width)), count_(static_cast<int>(width)), state_{} {
  for (int lane = 0; lane < count_; ++lane) Start(lane);
}

void Md5Lanes::Start(int lane) {
  for (int w = 0; w < 4; ++w) state_.words[w][lane] = kInitial[w];
  lanes_[lane] = Lane{};
}

void Md5Lanes::Queue(int lane, const void* data, size_t size) {
  Lane& l = lanes_[lane];
  auto bytes = static_cast<const unsigned char*>(data);
  l.length += size;
  // A tail left by the previous piece is filled first. Example: with tailSize 60 and 100 new
  // bytes, 4 bytes join and the full tail is compressed alone. The other 96 bytes give one queued
  // block and a 32-byte tail.
  if (l.tailSize > 0) {
    size_t joined = std::min(kBlock - l.tailSize, size);
    std::memcpy(l.tail + l.tailSize, bytes, joined);
    l.tailSize += joined;
    bytes += joined;
    size -= joined;
    // Still short of a block, the lane stays drained and the bytes wait in the tail.
    if (l.tailSize < kBlock) return;
    CompressAlone(lane, l.tail, 1);
  }
  l.next = bytes;
  l.blocks = size / kBlock;
  l.tailSize = size % kBlock;
  // The partial block is copied because the caller's buffer need only last until the lane drains.
  std::memcpy(l.tail, bytes + l.blocks * kBlock, l.tailSize);
}

void Md5Lanes::Close(int lane) {
  Lane& l = lanes_[lane];
  // Padding is 0x80, then zeros, then the bit length in eight little-endian bytes. A 55-byte tail
  // fits one block; from 56 bytes the length no longer fits, so two blocks are used.
  size_t padded = l.tailSize < kBlock - 8 ? kBlock : 2 * kBlock;
  l.tail[l.tailSize] = 0x80;
  std::memset(l.tail + l.tailSize + 1, 0, padded - l.tailSize - 1);
  uint64_t bits = l.length * 8;
  for (int i = 0; i < 8; ++i) l.tail[padded - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
  l.next = l.tail;
  l.blocks = padded / kBlock;
  l.tailSize = 0;
}

bool Md5Lanes::Advance() {
  // steps is the fewest blocks any busy lane holds, so each call drains at least one lane.
  // Example: blocks 5, 0, 3, 7 give steps 3 and leave 2, 0, 0, 4.
  size_t steps = SIZE_MAX;
  int busyLanes = 0, lastBusy = 0;
  for (int lane = 0; lane < count_; ++lane) {
    if (Drained(lane)) continue;
    steps = std::min(steps, lanes_[lane].blocks);
    ++busyLanes;
    lastBusy = lane;
  }
  if (busyLanes == 0) return false;
  if (busyLanes == 1) {  // scalar code is faster than vectors of idle lanes
    Lane& l = lanes_[lastBusy];
    CompressAlone(lastBusy, l.next, steps);
    l.next += steps * kBlock;
    l.blocks -= steps;
    return true;
  }
  // The last busy lane holds at least `steps` blocks, so the drained lanes' reads stay inside its
  // queued data.
  const unsigned char* busy = lanes_[lastBusy].next;
  // Drained lanes read a busy lane's blocks, and get their own values back afterwards.
  const unsigned char* pointers[16];
  for (int lane = 0; lane < count_; ++lane) pointers[lane] = Drained(lane) ? busy : lanes_[lane].next;
  Md5LaneState before = state_;
  compress_(&state_, pointers, steps);
  for (int lane = 0; lane < count_; ++lane) {
    Lane& l = lanes_[lane];
    // blocks is tested before it is reduced, so only lanes drained before this call get their
    // values back.
    if (l.blocks == 0) {
      for (int w = 0; w < 4; ++w) state_.words[w][lane] = before.words[w][lane];
    } else {
      l.next += steps * kBlock;
      l.blocks -= steps;
    }
  }
  return true;
}

// Advances one lane alone in scalar code.
void Md5Lanes::CompressAlone(int lane, const unsigned char* blocks, size_t count) {
  // The lane's values go into lane 0 of a scratch state, the only lane that PortableVector<1>
  // touches.
  Md5LaneState alone{};
  for (int w = 0; w < 4; ++w) alone.words[w][0] = state_.words[w][lane];
  md5_lane_rounds::Compress<PortableVector<1>>(&alone, &blocks, count);
  for (int w = 0; w < 4; ++w) state_.words[w][lane] = alone.words[w][0];
}

std::string Md5Lanes::DigestHex(int lane) const {
  unsigned char digest[16];
  for (int w = 0; w < 4; ++w) {
    // Each chaining word a, b, c, d gives four bytes, lowest first.
    for (int i = 0; i < 4; ++i) digest[4 * w + i] = static_cast<unsigned char>(state_.words[w][lane] >> (8 * i));
  }
  return HexOfBytes(digest, sizeof digest);
}

}  // namespace vht
