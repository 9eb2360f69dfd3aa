// The patch format's pieces: 8-byte integers read in full, the envelope's read codes, the
// second inflate with twice the stated size, and the writer producing streams that zlib
// itself reads back, also when it deflates a large input in pieces and joins them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "patch/file_io.h"
#include "patch/patch_envelope.h"
#include "patch/patch_integer.h"
#include "patch/zlib_stream.h"
#include "patch_fixtures.h"
#include "support/temp_dir.h"

namespace vht::patch {
namespace {

using test::PseudoRandomBytes;
using test::ZlibEnvelope;

// Each case is checked both ways: reading the bytes gives the value, and writing the value gives
// the bytes. The magnitude sits little-endian in the low 63 bits and bit 7 of byte 7 carries the
// sign. So -1 is 01 in byte 0 with 0x80 in byte 7, (1<<32)+5 is 05 in byte 0 and 01 in byte 4, and
// 1<<56 puts 01 in byte 7 with the sign clear.
TEST(PatchInteger, SignAndMagnitudeOverAllEightBytes) {
  struct Case {
    int64_t value;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {-1, {1, 0, 0, 0, 0, 0, 0, 0x80}},
      {int64_t{1} << 31, {0, 0, 0, 0x80, 0, 0, 0, 0}},
      {(int64_t{1} << 32) + 5, {5, 0, 0, 0, 1, 0, 0, 0}},
      {-(int64_t{3} << 40), {0, 0, 0, 0, 0, 3, 0, 0x80}},
      {int64_t{1} << 56, {0, 0, 0, 0, 0, 0, 0, 1}},
      {INT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ReadPatchInteger(c.bytes.data()), c.value);
    uint8_t written[8];
    WritePatchInteger(c.value, written);
    EXPECT_EQ(std::vector<uint8_t>(written, written + 8), c.bytes);
  }
  // A set sign bit over a zero magnitude is only read here, never written, since writing 0 gives
  // eight zero bytes; the reader must still return plain 0.
  const uint8_t negativeZero[8] = {0, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(ReadPatchInteger(negativeZero), 0);
}

// Two 32-bit little-endian fields, uncompressed length first: SizeFields(10, 5) is 0A 00 00 00 05
// 00 00 00, the eight header bytes of an envelope.
std::string SizeFields(uint32_t uncompressed, uint32_t compressed) {
  std::string bytes;
  for (uint32_t field : {uncompressed, compressed}) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((field >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// Inner data that compresses well, so that a stated size far below it still leaves the
// compressed stream intact.
std::string Compressible(size_t size) {
  std::string text;
  while (text.size() < size) text += "ember_tower_" + std::to_string(text.size() % 977) + ";";
  // The last appended piece can overshoot, so the text is cut to exactly the size asked for.
  return text.substr(0, size);
}

PatchEnvelope ReadFile(const std::string& path) {
  FileHandle file = FileHandle::OpenForReading(path);
  return ReadPatchEnvelope(file.fd());
}

std::string AsString(const ByteBuffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

struct EnvelopeCase {
  const char* name;
  std::string file;
  int code;
};

TEST(PatchEnvelope, ReadCodesFollowWhereTheFileEnds) {
  const std::string inner = Compressible(10000);
  const std::string good = ZlibEnvelope(inner);
  // Each truncation stops in a different field: under 4 bytes the first size is short, 4 to 7
  // bytes the second, and one byte off the end the compressed data. With sizes 10 and 5 the five
  // bytes of "hello" are all present, so only the inflate can fail; a stated 100 doubled is 200,
  // still far under the 10000 inner bytes.
  const std::vector<EnvelopeCase> cases = {
      {"empty file", "", kEnvelopeUncompressedSizeShort},
      {"three bytes of the first size", good.substr(0, 3), kEnvelopeUncompressedSizeShort},
      {"no compressed size", good.substr(0, 4), kEnvelopeCompressedSizeShort},
      {"half a compressed size", good.substr(0, 6), kEnvelopeCompressedSizeShort},
      {"fewer compressed bytes than stated", good.substr(0, good.size() - 1), kEnvelopeDataShort},
      {"not a zlib stream", SizeFields(10, 5) + "hello", kEnvelopeInflateFailed},
      {"stated size far too small even when doubled", ZlibEnvelope(inner, 100), kEnvelopeInflateFailed},
      {"exact sizes", good, kEnvelopeOk},
  };
  vht::test::TempDir dir;
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFile(dir.Write("patch", c.file)).code, c.code);
  }
}

TEST(PatchEnvelope, AFailingReadIsTheFirstCode) {
  vht::test::TempDir dir;
  // A directory opens read-only but read() on it fails, so the very first read, that of the
  // uncompressed size, gives its code.
  int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(ReadPatchEnvelope(folder).code, kEnvelopeUncompressedSizeReadFailed);
  ::close(folder);
}

TEST(PatchEnvelope, TooSmallStatedSizeInflatesOnTheSecondTryWithTwiceTheSize) {
  const std::string inner = Compressible(10000);
  vht::test::TempDir dir;
  // 6000 + 1000 bytes of room is too little; 2 x 6000 is enough.
  PatchEnvelope envelope = ReadFile(dir.Write("patch", ZlibEnvelope(inner, 6000)));
  ASSERT_EQ(envelope.code, kEnvelopeOk);
  // The block comes back whole, all 10000 bytes, not cut to the stated 6000.
  EXPECT_EQ(AsString(envelope.innerBlock), inner);
}

TEST(PatchEnvelope, WriterMakesSizeFieldsAndAStreamZlibReads) {
  const std::string inner = PseudoRandomBytes(3000, 7) + Compressible(50000);
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(WritePatchEnvelope({reinterpret_cast<const uint8_t*>(inner.data()), inner.size()}, &envelope));

  // The second field counts every byte after the header, so the writer adds nothing past the zlib
  // stream.
  const std::string fields = SizeFields(static_cast<uint32_t>(inner.size()), static_cast<uint32_t>(envelope.size() - 8));
  EXPECT_EQ(std::string(envelope.begin(), envelope.begin() + 8), fields);
  std::string inflated(inner.size(), '\0');
  uLongf length = inflated.size();
  // zlib's own uncompress accepts the bytes from offset 8 on, checksum included.
  ASSERT_EQ(::uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length, envelope.data() + 8, envelope.size() - 8),
            Z_OK);
  EXPECT_EQ(inflated.substr(0, length), inner);

  vht::test::TempDir dir;
  // The same bytes then go through the project's reader, so writer and reader agree on the format.
  PatchEnvelope read = ReadFile(dir.Write("patch", std::string(envelope.begin(), envelope.end())));
  ASSERT_EQ(read.code, kEnvelopeOk);
  EXPECT_EQ(AsString(read.innerBlock), inner);
}

#if VHT_PATCH_WITH_LIBDEFLATE
// Joining pieces rewrites the end of every piece but the last at whatever bit its final
// block ended: small pieces of mixed data end at every bit position of a byte many times.
TEST(PatchEnvelope, PiecesDeflatedApartJoinIntoOneStreamZlibReads) {
  const std::string mixed = Compressible(40000) + PseudoRandomBytes(30000, 3) + std::string(50000, '\0') +
                            PseudoRandomBytes(700, 4) + Compressible(9000);
  struct Case {
    const char* name;
    std::string input;
    size_t pieceSize;
  };
  // One piece needs no join; 4096 and 999 leave a short last piece; 64 pieces of exactly 1000
  // leave none; the long run of zeros gives pieces that deflate to very little.
  const Case cases[] = {
      {"one piece", mixed, mixed.size()},
      {"pieces of 4096 bytes", mixed, 4096},
      {"pieces of 999 bytes", mixed, 999},
      {"an exact multiple of the piece size", mixed.substr(0, 64 * 1000), 1000},
      {"zeros", std::string(300000, '\0'), 7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::span<const uint8_t> input(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size());
    std::vector<uint8_t> joined;
    ASSERT_TRUE(DeflateZlibStreamInPieces(input, c.pieceSize, &joined));
    // With one spare byte of room, output longer than the input shows up in the length and fails
    // the comparison below.
    std::string inflated(c.input.size() + 1, '\0');
    uLongf length = inflated.size();
    ASSERT_EQ(::uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length, joined.data(), joined.size()), Z_OK);
    EXPECT_TRUE(inflated.substr(0, length) == c.input);
    size_t produced = 0;
    std::vector<uint8_t> ours(c.input.size());
    // The project's inflater reads the joined stream too, into a buffer of exactly the input's
    // size, and must report the stream finished.
    ASSERT_EQ(InflateZlibStream(joined, ours, &produced), InflateOutcome::kDone);
    EXPECT_TRUE(std::string(ours.begin(), ours.end()) == c.input);
  }
}
#endif

}  // namespace
}  // namespace vht::patch
