/*
 * Each xorshift step fills eight bytes, low byte first, so a seed's output is a prefix of any
 * longer output.
 */
#include "support/random_bytes.h"

namespace vht::test {

std::string PseudoRandomBytes(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(x >> (8 * k));
  }
  return bytes;
}

}  // namespace vht::test
