#include "patch/zlib_stream.h"

#if VHT_PATCH_WITH_LIBDEFLATE
#include <libdeflate.h>

#include <memory>
#else
#include <zlib.h>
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

bool DeflateZlibStream(std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  std::unique_ptr<libdeflate_compressor, FreeCompressor> deflater(libdeflate_alloc_compressor(kBestLevel));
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
