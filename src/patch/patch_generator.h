// The publishers' patch generator: a suffix array of the old file, approximate matches
// extended forwards and backwards, and the control, diff and extra blocks, deflated into
// the patch envelope. The same inputs always give the same bytes on any machine. Called on
// one thread; a new file of 16 MiB or more is matched in stretches of 8 MiB, and its inner
// block deflated in pieces, on helper threads, one per core, joined before it returns.
// Holds both files, the suffix array and the blocks in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vht::patch {

// Results of the generator; stable numbers.
enum PatchMakeCode : int {
  kMakeOk = 0,
  kMakeOldUnreadable = -1,
  kMakeNewUnreadable = -2,
  kMakeTooLarge = -3,  // the inner block or its compressed form does not fit the envelope's 32-bit sizes
  kMakePatchNotWritten = -4,
  kMakeNoMemory = -5,
};

int MakePatch(std::span<const uint8_t> oldData, std::span<const uint8_t> newData, std::vector<uint8_t>* envelope);

struct PatchMakeResult {
  int code = kMakeOk;
  std::string text;  // empty on success
};

PatchMakeResult MakePatchFile(const std::string& oldPath, const std::string& newPath, const std::string& patchPath);

}  // namespace vht::patch
