// Builders for patch fixtures: inner blocks assembled entry by entry (so a test can state
// exactly which control values it feeds the appliers), envelopes made with zlib's own
// compress, and fast pseudo-random data. Test-only, single thread.
#pragma once

#include "support/random_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vht::patch::test {

struct ControlEntry {
  int64_t add;
  int64_t copy;
  int64_t seek;
};

// An inner block: "BSDIFN40", the three lengths, then the blocks. The header fields are
// taken from the blocks unless a test overrides them.
struct InnerBlockParts {
  std::string magic = "BSDIFN40";
  std::vector<ControlEntry> entries;
  std::string diff;
  std::string extra;
  int64_t newSize = 0;
  // Overrides of the header fields; the block contents stay as given.
  bool overrideLengths = false;
  int64_t controlLength = 0;
  int64_t diffLength = 0;
  // Bytes appended to the control block after the entries (a truncated entry).
  std::string controlTail;
};

std::string BuildInnerBlock(const InnerBlockParts& parts);

// The envelope zlib's compress() makes, with `statedSize` as the inner length field
// (the real length unless given).
std::string ZlibEnvelope(const std::string& inner, int64_t statedSize = -1);

std::string PatchIntegerBytes(int64_t value);

using ::vht::test::PseudoRandomBytes;

}  // namespace vht::patch::test
