// Sixteen MD5 lanes in AVX-512 registers. Only this file's own code is compiled for AVX-512
// (the target pragma comes after every shared header); callers check the processor first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/md5_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

#pragma GCC target("avx512f")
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
    // Every lane selected: the same vprold, without the unmasked form's undefined source.
    return {_mm512_mask_rol_epi32(a.v, 0xFFFF, a.v, n)};
  }
  static Avx512Vector Broadcast(uint32_t x) { return {_mm512_set1_epi32(static_cast<int>(x))}; }
  static Avx512Vector Load(const uint32_t* p) { return {_mm512_load_si512(reinterpret_cast<const __m512i*>(p))}; }
  static void Store(uint32_t* p, Avx512Vector a) { _mm512_store_si512(reinterpret_cast<__m512i*>(p), a.v); }
};

}  // namespace

void CompressMd5LanesAvx512(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  md5_lane_rounds::Compress<Avx512Vector>(state, blocks, count);
}

}  // namespace vht

#endif  // __x86_64__
