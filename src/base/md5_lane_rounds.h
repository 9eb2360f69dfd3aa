// The MD5 compression function written once over a vector of 32-bit lanes: each lane
// carries its own message, and one call advances every lane by the same number of
// 64-byte blocks. Included by each lane width's source after its target options, so
// that every width compiles the same rounds with its own instructions. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/md5_lanes.h"

namespace vht::md5_lane_rounds {

inline constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
inline constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Which message word step `i` adds.
constexpr int WordOfStep(int i) {
  switch (i / 16) {
    case 0: return i;
    case 1: return (5 * i + 1) % 16;
    case 2: return (3 * i + 5) % 16;
    default: return (7 * i) % 16;
  }
}

// One step; `a` is the register that this step replaces.
template <class V, int i>
[[gnu::always_inline]] inline void Step(V& a, V b, V c, V d, const V* words) {
  V mixed;
  if constexpr (i < 16) {
    mixed = V::Xor(d, V::And(b, V::Xor(c, d)));
  } else if constexpr (i < 32) {
    mixed = V::Xor(c, V::And(d, V::Xor(b, c)));
  } else if constexpr (i < 48) {
    mixed = V::Xor(V::Xor(b, c), d);
  } else {
    mixed = V::Xor(c, V::OrNot(b, d));
  }
  // The word, the constant and `a` are ready early; only `mixed` waits for the last step.
  V sum = V::Add(mixed, V::Add(a, V::Add(words[WordOfStep(i)], V::Broadcast(kSine[i]))));
  a = V::Add(b, V::template RotateLeft<kShift[i / 16][i % 4]>(sum));
}

// The registers take turns: step i replaces a, d, c, b for i % 4 = 0, 1, 2, 3.
template <class V, size_t... i>
[[gnu::always_inline]] inline void AllSteps(V& a, V& b, V& c, V& d, const V* words, std::index_sequence<i...>) {
  auto step = [&]<size_t n>(std::integral_constant<size_t, n>) [[gnu::always_inline]] {
    if constexpr (n % 4 == 0) Step<V, n>(a, b, c, d, words);
    if constexpr (n % 4 == 1) Step<V, n>(d, a, b, c, words);
    if constexpr (n % 4 == 2) Step<V, n>(c, d, a, b, words);
    if constexpr (n % 4 == 3) Step<V, n>(b, c, d, a, words);
  };
  (step(std::integral_constant<size_t, i>{}), ...);
}

// Gathers word w of every lane's block into one vector, one word at a time; wide
// vectors transpose whole blocks in registers instead (V::LoadWords).
template <class V>
inline void LoadWordsOneByOne(const unsigned char* const* blocks, size_t offset, V* words) {
  alignas(64) uint32_t columns[16][V::kLanes];
  for (int lane = 0; lane < V::kLanes; ++lane) {
    const unsigned char* block = blocks[lane] + offset;
    for (int w = 0; w < 16; ++w) {
      uint32_t word;
      std::memcpy(&word, block + 4 * w, 4);  // little-endian processors only, as MD5's words are
      columns[w][lane] = word;
    }
  }
  for (int w = 0; w < 16; ++w) words[w] = V::Load(columns[w]);
}

// Advances lanes 0 .. V::kLanes - 1 of `state` by `count` blocks read from `blocks`.
template <class V>
inline void Compress(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  V a = V::Load(state->words[0]), b = V::Load(state->words[1]);
  V c = V::Load(state->words[2]), d = V::Load(state->words[3]);
  V words[16];
  for (size_t k = 0; k < count; ++k) {
    V::LoadWords(blocks, 64 * k, words);
    V a0 = a, b0 = b, c0 = c, d0 = d;
    AllSteps(a, b, c, d, words, std::make_index_sequence<64>{});
    a = V::Add(a, a0);
    b = V::Add(b, b0);
    c = V::Add(c, c0);
    d = V::Add(d, d0);
  }
  V::Store(state->words[0], a);
  V::Store(state->words[1], b);
  V::Store(state->words[2], c);
  V::Store(state->words[3], d);
}

}  // namespace vht::md5_lane_rounds
