// One-shot compression and decompression of zlib-format streams, the envelope's payload.
// Built on libdeflate when the build has it (over ten times faster to inflate and denser
// than zlib on patch data) and on zlib otherwise; both read and write the same format.
// Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vht::patch {

enum class InflateOutcome { kDone, kOutputFull, kFailed };

// Inflates one zlib stream from the start of `in` into `out`; bytes after the stream are
// ignored. `produced` gets the inflated length on kDone.
InflateOutcome InflateZlibStream(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* produced);

// Appends the zlib stream of `in`, compressed as tightly as the library goes, to `out`.
// False when the library fails; growing `out` may throw std::bad_alloc. With libdeflate,
// inputs of 16 MiB and more are deflated in pieces on several threads (below).
bool DeflateZlibStream(std::span<const uint8_t> in, std::vector<uint8_t>* out);

#if VHT_PATCH_WITH_LIBDEFLATE
// Appends one zlib stream of `in` made of independently deflated pieces of `pieceSize`
// bytes, as many at once as the processor has threads: each piece but the last ends in an
// empty stored block, so that the next starts at a byte boundary, and none refers back
// into the piece before it. A few hundred bytes larger per piece than one stream.
bool DeflateZlibStreamInPieces(std::span<const uint8_t> in, size_t pieceSize, std::vector<uint8_t>* out);
#endif

}  // namespace vht::patch
