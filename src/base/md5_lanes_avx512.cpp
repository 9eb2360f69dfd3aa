// Sixteen MD5 lanes in AVX-512 registers. Only this file's own code is compiled for AVX-512
// (the target pragma comes after every shared header); callers check the processor first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/md5_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC target("avx512f")
#endif
// GCC 12 warns about the undefined source its own unmasked AVX-512 intrinsics pass on.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "base/md5_lane_rounds.h"

namespace vht {
namespace {

struct Avx512Vector {
  static constexpr int kLanes = 16;
  __m512i v;

  static Avx512Vector Add(Avx512Vector a, Avx512Vector b) { return {_mm512_add_epi32(a.v, b.v)}; }
  static Avx512Vector And(Avx512Vector a, Avx512Vector b) { return {_mm512_and_si512(a.v, b.v)}; }
  static Avx512Vector Xor(Avx512Vector a, Avx512Vector b) { return {_mm512_xor_si512(a.v, b.v)}; }
  static Avx512Vector OrNot(Avx512Vector a, Avx512Vector b) {
    return {_mm512_ternarylogic_epi32(a.v, b.v, b.v, 0xf3)};  // a | ~b
  }
  template <int n>
  static Avx512Vector RotateLeft(Avx512Vector a) {
    return {_mm512_rol_epi32(a.v, n)};
  }
  static Avx512Vector Broadcast(uint32_t x) { return {_mm512_set1_epi32(static_cast<int>(x))}; }
  static Avx512Vector Load(const uint32_t* p) { return {_mm512_load_si512(reinterpret_cast<const __m512i*>(p))}; }
  static void Store(uint32_t* p, Avx512Vector a) { _mm512_store_si512(reinterpret_cast<__m512i*>(p), a.v); }

  // The sixteen lanes' blocks are a 16x16 matrix of words, transposed in registers.
  static void LoadWords(const unsigned char* const* blocks, size_t offset, Avx512Vector* words) {
    __m512i rows[16], pairs[16], quads[16];
    for (int lane = 0; lane < 16; ++lane) rows[lane] = _mm512_loadu_si512(blocks[lane] + offset);
    for (int i = 0; i < 16; i += 2) {
      pairs[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
      pairs[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
    }
    // quads[4g + j], 128-bit quarter k: word 4k + j of lanes 4g .. 4g + 3
    for (int g = 0; g < 4; ++g) {
      quads[4 * g + 0] = _mm512_unpacklo_epi64(pairs[4 * g], pairs[4 * g + 2]);
      quads[4 * g + 1] = _mm512_unpackhi_epi64(pairs[4 * g], pairs[4 * g + 2]);
      quads[4 * g + 2] = _mm512_unpacklo_epi64(pairs[4 * g + 1], pairs[4 * g + 3]);
      quads[4 * g + 3] = _mm512_unpackhi_epi64(pairs[4 * g + 1], pairs[4 * g + 3]);
    }
    for (int j = 0; j < 4; ++j) {
      __m512i low01 = _mm512_shuffle_i32x4(quads[j], quads[4 + j], 0x44);    // quarters 0, 1 of groups 0, 1
      __m512i high01 = _mm512_shuffle_i32x4(quads[j], quads[4 + j], 0xEE);   // quarters 2, 3 of groups 0, 1
      __m512i low23 = _mm512_shuffle_i32x4(quads[8 + j], quads[12 + j], 0x44);
      __m512i high23 = _mm512_shuffle_i32x4(quads[8 + j], quads[12 + j], 0xEE);
      words[j].v = _mm512_shuffle_i32x4(low01, low23, 0x88);
      words[4 + j].v = _mm512_shuffle_i32x4(low01, low23, 0xDD);
      words[8 + j].v = _mm512_shuffle_i32x4(high01, high23, 0x88);
      words[12 + j].v = _mm512_shuffle_i32x4(high01, high23, 0xDD);
    }
  }
};

}  // namespace

void CompressMd5LanesAvx512(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  md5_lane_rounds::Compress<Avx512Vector>(state, blocks, count);
}

}  // namespace vht

#if defined(__clang__)
#pragma clang attribute pop
#endif
#endif  // __x86_64__
