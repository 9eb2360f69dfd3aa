// Eight MD5 lanes in AVX2 registers. Only this file's own code is compiled for AVX2
// (the target pragma comes after every shared header); callers check the processor first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/md5_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif
#include "base/md5_lane_rounds.h"

namespace vht {
namespace {

struct Avx2Vector {
  static constexpr int kLanes = 8;
  __m256i v;

  static Avx2Vector Add(Avx2Vector a, Avx2Vector b) { return {_mm256_add_epi32(a.v, b.v)}; }
  static Avx2Vector And(Avx2Vector a, Avx2Vector b) { return {_mm256_and_si256(a.v, b.v)}; }
  static Avx2Vector Xor(Avx2Vector a, Avx2Vector b) { return {_mm256_xor_si256(a.v, b.v)}; }
  static Avx2Vector OrNot(Avx2Vector a, Avx2Vector b) {
    return {_mm256_or_si256(a.v, _mm256_xor_si256(b.v, _mm256_set1_epi32(-1)))};
  }
  template <int n>
  static Avx2Vector RotateLeft(Avx2Vector a) {
    return {_mm256_or_si256(_mm256_slli_epi32(a.v, n), _mm256_srli_epi32(a.v, 32 - n))};
  }
  static Avx2Vector Broadcast(uint32_t x) { return {_mm256_set1_epi32(static_cast<int>(x))}; }
  static Avx2Vector Load(const uint32_t* p) { return {_mm256_load_si256(reinterpret_cast<const __m256i*>(p))}; }
  static void Store(uint32_t* p, Avx2Vector a) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), a.v); }

  // Each half block of the eight lanes is an 8x8 matrix of words, transposed in registers.
  static void LoadWords(const unsigned char* const* blocks, size_t offset, Avx2Vector* words) {
    for (int half = 0; half < 2; ++half) {
      __m256i rows[8], pairs[8], quads[8];
      for (int lane = 0; lane < 8; ++lane) {
        rows[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[lane] + offset + 32 * half));
      }
      for (int i = 0; i < 8; i += 2) {
        pairs[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
        pairs[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
      }
      // quads[4g + j], 128-bit half k: word 4k + j of lanes 4g .. 4g + 3
      for (int g = 0; g < 2; ++g) {
        quads[4 * g + 0] = _mm256_unpacklo_epi64(pairs[4 * g], pairs[4 * g + 2]);
        quads[4 * g + 1] = _mm256_unpackhi_epi64(pairs[4 * g], pairs[4 * g + 2]);
        quads[4 * g + 2] = _mm256_unpacklo_epi64(pairs[4 * g + 1], pairs[4 * g + 3]);
        quads[4 * g + 3] = _mm256_unpackhi_epi64(pairs[4 * g + 1], pairs[4 * g + 3]);
      }
      for (int j = 0; j < 4; ++j) {
        words[8 * half + j].v = _mm256_permute2x128_si256(quads[j], quads[4 + j], 0x20);
        words[8 * half + 4 + j].v = _mm256_permute2x128_si256(quads[j], quads[4 + j], 0x31);
      }
    }
  }
};

}  // namespace

void CompressMd5LanesAvx2(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  md5_lane_rounds::Compress<Avx2Vector>(state, blocks, count);
}

}  // namespace vht

#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif  // __x86_64__
