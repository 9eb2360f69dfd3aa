// The streaming applier: turns an old file into a new one with a patch file, holding the
// inner block, one output chunk of 1 MiB and, when it is no larger than two pieces, the
// old file (loaded on a thread of its own while the patch is inflated; larger old files
// are read where each control entry wants them). Runs on the caller's thread (the worker
// during an update). The quit probe is asked after every full piece of 50 MiB written and
// between control entries. The new file appears under its name only on success.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vht::patch {

inline constexpr size_t kStreamingPieceSize = 52428800;

// Results of ApplyPatchStreaming; stable numbers.
enum StreamingApplyCode : int {
  kStreamingOk = 0,
  kStreamingPatchUnreadable = -1,  // cannot be opened (status = errno) or its envelope fails (status = EnvelopeCode)
  kStreamingBadHeader = -2,        // inner block too short, wrong magic or a negative length
  kStreamingOldUnreadable = -3,    // cannot be opened (status = errno) or is not a regular file
  kStreamingNewNotCreated = -4,    // the new file cannot be created or renamed into place; status = errno
  kStreamingDiffOutside = -8,      // the diff block would start past the inner block
  kStreamingExtraOutside = -9,     // the extra block would start past the inner block
  kStreamingNoMemory = -10,        // no memory for the chunk buffer
  kStreamingApplyFailed = -12,     // status is a WalkStatus (patch/inner_block.h) telling where
};

struct StreamingApplyResult {
  int code = kStreamingOk;
  int status = 0;
};

// True when the user has asked to quit; an empty probe never quits.
using QuitProbe = std::function<bool()>;

StreamingApplyResult ApplyPatchStreaming(const std::string& oldPath, const std::string& newPath,
                                         const std::string& patchPath, const QuitProbe& quitRequested = {});

// "code -12, status -1: the control block ended inside an entry" and the like.
std::string DescribeStreamingResult(const StreamingApplyResult& result);

}  // namespace vht::patch
