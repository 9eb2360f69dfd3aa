#include "patch/patch_envelope.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "base/env.h"
#include "patch/file_io.h"
#include "patch/zlib_stream.h"

namespace vht::patch {
namespace {

// Deflate cannot expand data by more than this factor (a 258-byte match in two bits), so
// an inflate buffer never needs to exceed the compressed length times this; capping at it
// keeps a forged size field from reserving gigabytes for a few bytes of input.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 1000;

uint32_t LoadLittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

void StoreLittleEndian32(uint32_t value, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Reads exactly `size` bytes: kEnvelopeOk, or `failedCode` on an error, `shortCode` at end of file.
int ReadExactly(int fd, uint8_t* data, size_t size, int failedCode, int shortCode) {
  int64_t n = ReadUpTo(fd, data, size);
  if (n < 0) return failedCode;
  return static_cast<size_t>(n) == size ? kEnvelopeOk : shortCode;
}

int ReadCompressedData(int fd, uint32_t compressedSize, ByteBuffer* compressed) {
  int64_t fileSize = OpenFileSize(fd);
  int64_t position = Env::Default()->Seek(fd, 0, SEEK_CUR);
  if (fileSize >= 0 && position >= 0 && fileSize - position < int64_t{compressedSize}) return kEnvelopeDataShort;
  if (!compressed->Allocate(compressedSize)) return kEnvelopeDataReadFailed;
  return ReadExactly(fd, compressed->data(), compressedSize, kEnvelopeDataReadFailed, kEnvelopeDataShort);
}

InflateOutcome InflateInto(const ByteBuffer& compressed, uint64_t capacity, ByteBuffer* inner) {
  if (!inner->Allocate(capacity)) return InflateOutcome::kFailed;
  size_t produced = 0;
  InflateOutcome outcome = InflateZlibStream(compressed.bytes(), {inner->data(), inner->size()}, &produced);
  if (outcome == InflateOutcome::kDone) inner->Truncate(produced);
  return outcome;
}

// One inflate into the stated length plus some slack; when that is too small, one more
// into twice the stated length.
int Inflate(const ByteBuffer& compressed, uint32_t statedSize, ByteBuffer* inner) {
  uint64_t ceiling = compressed.size() * kMaxInflateRatio + kInflateSlack;
  InflateOutcome outcome = InflateInto(compressed, std::min(uint64_t{statedSize} + kInflateSlack, ceiling), inner);
  if (outcome == InflateOutcome::kOutputFull) {
    outcome = InflateInto(compressed, std::min(uint64_t{statedSize} * 2, ceiling), inner);
  }
  if (outcome == InflateOutcome::kDone) return kEnvelopeOk;
  inner->Release();
  return kEnvelopeInflateFailed;
}

}  // namespace

PatchEnvelope ReadPatchEnvelope(int fd) {
  PatchEnvelope envelope;
  uint8_t field[4];
  envelope.code = ReadExactly(fd, field, 4, kEnvelopeUncompressedSizeReadFailed, kEnvelopeUncompressedSizeShort);
  if (envelope.code != kEnvelopeOk) return envelope;
  uint32_t uncompressedSize = LoadLittleEndian32(field);
  envelope.code = ReadExactly(fd, field, 4, kEnvelopeCompressedSizeReadFailed, kEnvelopeCompressedSizeShort);
  if (envelope.code != kEnvelopeOk) return envelope;
  ByteBuffer compressed;
  envelope.code = ReadCompressedData(fd, LoadLittleEndian32(field), &compressed);
  if (envelope.code != kEnvelopeOk) return envelope;
  envelope.code = Inflate(compressed, uncompressedSize, &envelope.innerBlock);
  return envelope;
}

bool WritePatchEnvelope(std::span<const uint8_t> innerBlock, std::vector<uint8_t>* envelope) {
  constexpr uint64_t kFieldLimit = std::numeric_limits<uint32_t>::max();
  if (innerBlock.size() > kFieldLimit) return false;
  envelope->assign(kEnvelopeHeaderSize, 0);
  if (!DeflateZlibStream(innerBlock, envelope)) return false;
  uint64_t compressedSize = envelope->size() - kEnvelopeHeaderSize;
  if (compressedSize > kFieldLimit) return false;
  StoreLittleEndian32(static_cast<uint32_t>(innerBlock.size()), envelope->data());
  StoreLittleEndian32(static_cast<uint32_t>(compressedSize), envelope->data() + 4);
  return true;
}

}  // namespace vht::patch
