// Both appliers build the new file the same way: new bytes gather in a buffer of at most
// 1 MiB, which stays in the processor's cache, and each full buffer is appended to the
// staged new file. Runs on the applier's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/inner_block.h"
#include "patch/old_file.h"
#include "patch/staged_file.h"
#include "patch/streaming_patch_applier.h"

namespace vht::patch {

// New bytes are gathered in a buffer this small so that it stays in the processor's cache
// while the old bytes are added to the diff and the kernel copies it out.
inline constexpr size_t kChunkSize = size_t{1} << 20;

// ApplyInChunks found no memory for its buffer.
inline constexpr int kChunkBufferUnavailable = -10;

struct ChunkedApplyResult {
  int status = kWalkDone;    // a WalkStatus, or kChunkBufferUnavailable
  bool writeFailed = false;  // the status comes from a failed write of the new file
};

// Walks the control entries of a checked inner block and writes the `newSize` new bytes
// to `out`, asking `quitRequested` after every full piece of kStreamingPieceSize bytes and
// between entries. `out` is left to the caller to commit.
ChunkedApplyResult ApplyInChunks(const InnerBlocks& blocks, int64_t newSize, OldFile* old, StagedFile* out,
                                 const QuitProbe& quitRequested);

}  // namespace vht::patch
