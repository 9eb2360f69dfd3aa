/*
 * Builds patch files by hand for tests, so each test can say exactly which bytes it hands the
 * appliers. Integers are written byte by byte in sign-and-magnitude form; inner blocks lay out the
 * magic, three header lengths, the control entries as three such integers each, then the diff and
 * extra blocks; envelopes compress any block with zlib and put two 32-bit sizes in front.
 */
#include "patch_fixtures.h"

#include <zlib.h>

#include <stdexcept>

namespace vht::patch::test {

// Written here byte by byte rather than with the library's encoder, so that a fault in
// the encoder cannot hide the same fault in the decoder.
std::string PatchIntegerBytes(int64_t value) {
  // Negated in unsigned arithmetic, where it is defined for every value: -5 gives 5, and INT64_MIN
  // gives 2^63, whose top bit already is the sign bit.
  uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((magnitude >> (8 * i)) & 0xFF);
  if (value < 0) bytes[7] = static_cast<char>(bytes[7] | 0x80);
  return bytes;
}

std::string BuildInnerBlock(const InnerBlockParts& parts) {
  std::string control;
  for (const ControlEntry& e : parts.entries) {
    control += PatchIntegerBytes(e.add) + PatchIntegerBytes(e.copy) + PatchIntegerBytes(e.seek);
  }
  control += parts.controlTail;
  // Overridden lengths let the header disagree with the blocks, as when a control length is not a
  // multiple of the 24 bytes an entry takes.
  int64_t controlLength = parts.overrideLengths ? parts.controlLength : static_cast<int64_t>(control.size());
  int64_t diffLength = parts.overrideLengths ? parts.diffLength : static_cast<int64_t>(parts.diff.size());
  return parts.magic + PatchIntegerBytes(controlLength) + PatchIntegerBytes(diffLength) +
         PatchIntegerBytes(parts.newSize) + control + parts.diff + parts.extra;
}

std::string ZlibEnvelope(const std::string& inner, int64_t statedSize) {
  uLongf length = ::compressBound(inner.size());
  std::string compressed(length, '\0');
  if (::compress(reinterpret_cast<Bytef*>(compressed.data()), &length,
                 reinterpret_cast<const Bytef*>(inner.data()), inner.size()) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  // Trimmed to what compress produced, so the second size field and the appended bytes match.
  compressed.resize(length);
  uint32_t sizes[2] = {static_cast<uint32_t>(statedSize < 0 ? inner.size() : statedSize),
                       static_cast<uint32_t>(length)};
  std::string envelope;
  for (uint32_t field : sizes) {
    for (int i = 0; i < 4; ++i) envelope += static_cast<char>((field >> (8 * i)) & 0xFF);
  }
  return envelope + compressed;
}

}  // namespace vht::patch::test
