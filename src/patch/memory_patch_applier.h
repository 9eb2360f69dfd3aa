// The in-memory applier: loads the old file whole (on a thread of its own, while the patch
// is inflated) and builds the new file from it in chunks, written to a staged file that
// takes the new file's name only once it is whole. Runs on the caller's thread. What went
// wrong is told in developer diagnostics that the caller routes to its log; no user sees
// them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vht::patch {

using Diagnostics = std::vector<std::string>;

struct MemoryApplyResult {
  int code = 0;  // 0 success, -1 failure
  Diagnostics diagnostics;
};

MemoryApplyResult ApplyPatchInMemory(const std::string& oldPath, const std::string& newPath,
                                     const std::string& patchPath);

// Applies an inner block to `old`, filling `out`, whose size is the new size the caller
// expects. Returns 0 or -1 and appends what went wrong to `diagnostics`.
int ApplyInnerBlockInMemory(std::span<const uint8_t> old, std::span<const uint8_t> inner, std::span<uint8_t> out,
                            Diagnostics* diagnostics);

}  // namespace vht::patch
