// The envelope a patch file travels in: the inner block's length and the compressed
// length as 32-bit little-endian numbers, then a zlib stream holding the inner block.
// Reading inflates the whole inner block into memory; writing deflates one. Pure
// functions on the caller's thread; the caller owns the descriptor and the buffers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "patch/byte_buffer.h"

namespace vht::patch {

inline constexpr size_t kEnvelopeHeaderSize = 8;

// Results of ReadPatchEnvelope; stable numbers.
enum EnvelopeCode : int {
  kEnvelopeOk = 1,
  kEnvelopeUncompressedSizeReadFailed = -1,
  kEnvelopeUncompressedSizeShort = -2,
  kEnvelopeCompressedSizeReadFailed = -3,
  kEnvelopeCompressedSizeShort = -4,
  kEnvelopeDataReadFailed = -5,  // also: no memory for the compressed data
  kEnvelopeDataShort = -6,
  kEnvelopeInflateFailed = -7,   // a zlib failure, or no memory for the inner block
};

struct PatchEnvelope {
  int code = kEnvelopeOk;
  ByteBuffer innerBlock;  // sized to the bytes actually inflated
};

// Reads the envelope from the descriptor's position and inflates it in one go. When the
// stated inner length is too small for the data, it tries once more with twice that length.
PatchEnvelope ReadPatchEnvelope(int fd);

// Deflates an inner block into a new envelope. False when the inner block or its
// compressed form does not fit the 32-bit size fields. Growing `envelope` may throw
// std::bad_alloc.
bool WritePatchEnvelope(std::span<const uint8_t> innerBlock, std::vector<uint8_t>* envelope);

}  // namespace vht::patch
