#include "patch/zlib_stream.h"

#include <zlib.h>

#if VHT_PATCH_WITH_LIBDEFLATE
#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "base/parallel_tasks.h"
#endif

namespace vht::patch {

#if VHT_PATCH_WITH_LIBDEFLATE

namespace {

constexpr int kBestLevel = 12;

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Inputs of at least two pieces are deflated piece by piece on several threads. The piece
// size is fixed, not the thread count, so that an input always gives the same stream.
constexpr size_t kDeflatePieceSize = size_t{8} << 20;

using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

bool DeflateRaw(libdeflate_compressor* deflater, std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  out->resize(libdeflate_deflate_compress_bound(deflater, in.size()));
  size_t length = libdeflate_deflate_compress(deflater, in.data(), in.size(), out->data(), out->size());
  out->resize(length);
  return length != 0;
}

// Turns a raw deflate stream into one that a next piece may follow: clears the final bit
// of its last block and ends it with an empty stored block, which pads to a byte boundary
// (zlib's sync flush). zlib's inflate walks the stream block by block to find where the
// last block's header lies and how many bits of the last byte are used.
bool OpenEnd(std::vector<uint8_t>* raw) {
  z_stream walk{};
  if (inflateInit2(&walk, -MAX_WBITS) != Z_OK) return false;
  walk.next_in = raw->data();
  walk.avail_in = static_cast<uInt>(raw->size());
  size_t headerByte = 0;  // where the block being decoded started: a byte and its bit
  uint8_t headerBit = 1;
  int endUnusedBits = -1;  // known once the walk stands right after the last block
  uint8_t discard[1 << 15];
  while (endUnusedBits < 0) {
    walk.next_out = discard;
    walk.avail_out = sizeof discard;
    if (inflate(&walk, Z_BLOCK) != Z_OK) break;
    bool betweenBlocks = (walk.data_type & 128) != 0;
    bool afterLastBlock = (walk.data_type & 64) != 0;
    if (!betweenBlocks) continue;
    int unusedBits = walk.data_type & 7;
    if (afterLastBlock) {
      endUnusedBits = unusedBits;
      break;
    }
    size_t consumed = raw->size() - walk.avail_in;
    headerByte = unusedBits != 0 ? consumed - 1 : consumed;
    headerBit = static_cast<uint8_t>(unusedBits != 0 ? 0x100 >> unusedBits : 1);
  }
  bool whole = endUnusedBits >= 0 && walk.avail_in == 0 && headerByte < raw->size();
  inflateEnd(&walk);
  if (!whole) return false;
  (*raw)[headerByte] &= static_cast<uint8_t>(~headerBit);
  raw->back() &= static_cast<uint8_t>(0xFF >> endUnusedBits);
  // The stored block's three header bits are zero; they need a byte of their own when
  // fewer bits are left in the last one.
  if (endUnusedBits < 3) raw->push_back(0);
  raw->insert(raw->end(), {0x00, 0x00, 0xFF, 0xFF});
  return true;
}

// Deflates piece `index` into `out`: the pieces' streams joined in order make one stream.
bool DeflatePiece(libdeflate_compressor* deflater, std::span<const uint8_t> in, size_t pieceSize, size_t index,
                  size_t pieces, std::vector<uint8_t>* out) {
  std::span<const uint8_t> piece = in.subspan(index * pieceSize, std::min(pieceSize, in.size() - index * pieceSize));
  return DeflateRaw(deflater, piece, out) && (index + 1 == pieces || OpenEnd(out));
}

}  // namespace

InflateOutcome InflateZlibStream(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* produced) {
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return InflateOutcome::kFailed;
  size_t consumed = 0;
  libdeflate_result result = libdeflate_zlib_decompress_ex(inflater.get(), in.data(), in.size(), out.data(),
                                                           out.size(), &consumed, produced);
  if (result == LIBDEFLATE_SUCCESS) return InflateOutcome::kDone;
  return result == LIBDEFLATE_INSUFFICIENT_SPACE ? InflateOutcome::kOutputFull : InflateOutcome::kFailed;
}

bool DeflateZlibStreamInPieces(std::span<const uint8_t> in, size_t pieceSize, std::vector<uint8_t>* out) {
  size_t pieces = std::max<size_t>(1, (in.size() + pieceSize - 1) / pieceSize);
  std::vector<std::vector<uint8_t>> streams(pieces);
  std::atomic<bool> failed{false};
  RunOnAllCores(pieces, [&](size_t i) {
    if (failed) return;
    try {
      Compressor deflater(libdeflate_alloc_compressor(kBestLevel));
      if (!deflater || !DeflatePiece(deflater.get(), in, pieceSize, i, pieces, &streams[i])) failed = true;
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  });
  if (failed) return false;

  const uint8_t kZlibHeader[] = {0x78, 0xDA};  // deflate, 32 KiB window, best compression
  out->insert(out->end(), kZlibHeader, kZlibHeader + 2);
  for (const std::vector<uint8_t>& stream : streams) out->insert(out->end(), stream.begin(), stream.end());
  uint32_t adler = libdeflate_adler32(1, in.data(), in.size());
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(adler >> shift));
  return true;
}

bool DeflateZlibStream(std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  if (in.size() >= 2 * kDeflatePieceSize) return DeflateZlibStreamInPieces(in, kDeflatePieceSize, out);
  Compressor deflater(libdeflate_alloc_compressor(kBestLevel));
  if (!deflater) return false;
  size_t start = out->size();
  out->resize(start + libdeflate_zlib_compress_bound(deflater.get(), in.size()));
  size_t length = libdeflate_zlib_compress(deflater.get(), in.data(), in.size(), out->data() + start, out->size() - start);
  out->resize(start + length);
  return length != 0;
}

#else

InflateOutcome InflateZlibStream(std::span<const uint8_t> in, std::span<uint8_t> out, size_t* produced) {
  uLongf length = out.size();
  int z = ::uncompress(out.data(), &length, in.data(), in.size());
  *produced = length;
  if (z == Z_OK) return InflateOutcome::kDone;
  return z == Z_BUF_ERROR ? InflateOutcome::kOutputFull : InflateOutcome::kFailed;
}

bool DeflateZlibStream(std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  size_t start = out->size();
  out->resize(start + ::compressBound(in.size()));
  uLongf length = out->size() - start;
  int z = ::compress2(out->data() + start, &length, in.data(), in.size(), Z_BEST_COMPRESSION);
  out->resize(start + length);
  return z == Z_OK;
}

#endif

}  // namespace vht::patch
