// The patch format's 8-byte integers: a 63-bit magnitude, little-endian in bytes 0-6 and
// the low seven bits of byte 7, with the sign in the top bit of byte 7. Every byte counts,
// so offsets and sizes of files above 2 GiB survive the trip. Pure functions, any thread.
#pragma once

#include <cstdint>

namespace vht::patch {

inline constexpr int kPatchIntegerSize = 8;

inline int64_t ReadPatchInteger(const uint8_t* bytes) {
  uint64_t magnitude = 0;
  for (int i = kPatchIntegerSize - 1; i >= 0; --i) magnitude = (magnitude << 8) | bytes[i];
  bool negative = (magnitude >> 63) != 0;
  magnitude &= ~(uint64_t{1} << 63);
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// `value` must not be INT64_MIN, whose magnitude needs 64 bits.
inline void WritePatchInteger(int64_t value, uint8_t* bytes) {
  uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0) magnitude |= uint64_t{1} << 63;
  for (int i = 0; i < kPatchIntegerSize; ++i) bytes[i] = static_cast<uint8_t>(magnitude >> (8 * i));
}

}  // namespace vht::patch
