// Eight MD5 lanes in AVX2 registers. Only this file's own code is compiled for AVX2
// (the target pragma comes after every shared header); callers check the processor first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/md5_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

#pragma GCC target("avx2")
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
};

}  // namespace

void CompressMd5LanesAvx2(Md5LaneState* state, const unsigned char* const* blocks, size_t count) {
  md5_lane_rounds::Compress<Avx2Vector>(state, blocks, count);
}

}  // namespace vht

#endif  // __x86_64__
