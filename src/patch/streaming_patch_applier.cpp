/*
 * Turns an old file into a new one with a patch file, and puts results into words.
 * ApplyPatchStreaming opens both inputs and reads the patch's envelope and inner header before it
 * judges the old file. It then creates the staged new file with the old file's permission bits.
 * ApplyInnerBlock finds the blocks, runs ApplyInChunks and commits the new file only when the walk
 * finishes. DescribeStreamingResult joins a result's code text to its walk status or its errno
 * text.
 */
#include "patch/streaming_patch_applier.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "patch/chunked_apply.h"
#include "patch/file_io.h"
#include "patch/inner_block.h"
#include "patch/old_file.h"
#include "patch/patch_envelope.h"
#include "patch/staged_file.h"

namespace vht::patch {
namespace {

// The applier may hold two pieces' worth besides the inner block: its chunk buffer and,
// when it fits in the rest, the whole old file.
constexpr int64_t kOldFileWholeLimit = 2 * int64_t{kStreamingPieceSize} - int64_t{kChunkSize};

// Applies a checked inner block, writing the new file through `out`.
StreamingApplyResult ApplyInnerBlock(const ByteBuffer& inner, const InnerHeader& header, OldFile* old,
                                     StagedFile* out, const QuitProbe& quitRequested) {
  InnerBlocks blocks;
  uint64_t failedOffset = 0;
  // Each layout problem gets its own code with status 0.
  switch (LocateBlocks(inner.bytes(), header, &blocks, &failedOffset)) {
    case LayoutProblem::kDiffOutside: return {kStreamingDiffOutside, 0};
    case LayoutProblem::kExtraOutside: return {kStreamingExtraOutside, 0};
    case LayoutProblem::kNone: break;
  }
  int status = ApplyInChunks(blocks, header.newSize, old, out, quitRequested).status;
  // A missing chunk buffer is reported as no memory. Any other unfinished walk keeps its
  // WalkStatus as the status, so that DescribeStreamingResult can name it.
  if (status == kChunkBufferUnavailable) return {kStreamingNoMemory, 0};
  if (status != kWalkDone) return {kStreamingApplyFailed, status};
  // Every earlier return leaves the temporary uncommitted, and the StagedFile destructor removes
  // it, so the new path only gains a file here.
  if (!out->Commit()) return {kStreamingNewNotCreated, errno};
  return {kStreamingOk, 0};
}

}  // namespace

StreamingApplyResult ApplyPatchStreaming(const std::string& oldPath, const std::string& newPath,
                                         const std::string& patchPath, const QuitProbe& quitRequested) {
  FileHandle patch = FileHandle::OpenForReading(patchPath);
  if (!patch.IsOpen()) return {kStreamingPatchUnreadable, errno};
  // The old file is opened first so that loading it overlaps inflating the patch; its
  // failure still counts only after the patch's own checks.
  FileHandle old = FileHandle::OpenForReading(oldPath);
  // The errno is saved now because the patch checks below may change it before the old file's
  // failure is reported.
  int oldError = old.IsOpen() ? 0 : errno;
  // A size of -1 marks an old file that did not open; the later size check treats any negative
  // size as unreadable.
  int64_t oldSize = old.IsOpen() ? OpenFileSize(old.fd()) : -1;
  OldFile oldFile(old.fd(), oldSize, kOldFileWholeLimit);
  PatchEnvelope envelope = ReadPatchEnvelope(patch.fd());
  // The status is the negative EnvelopeCode, so the description prints no strerror text for it.
  if (envelope.code != kEnvelopeOk) return {kStreamingPatchUnreadable, envelope.code};
  InnerHeader header;
  if (ReadInnerHeader(envelope.innerBlock.bytes(), &header) != HeaderProblem::kNone) return {kStreamingBadHeader, 0};

  // An old file that opened but gave a negative size reports status 0.
  if (oldSize < 0) return {kStreamingOldUnreadable, oldError};
  StagedFile out;
  if (!out.Create(newPath, PermissionBitsOf(old.fd()))) return {kStreamingNewNotCreated, errno};
  return ApplyInnerBlock(envelope.innerBlock, header, &oldFile, &out, quitRequested);
}

namespace {

const char* CodeText(int code) {
  switch (code) {
    case kStreamingOk: return "success";
    case kStreamingPatchUnreadable: return "the patch file cannot be opened, read or inflated";
    case kStreamingBadHeader: return "the inner block is too short, has the wrong magic or a negative length";
    case kStreamingOldUnreadable: return "the old file cannot be opened";
    case kStreamingNewNotCreated: return "the new file cannot be created";
    case kStreamingDiffOutside: return "the diff block would start past the inner block";
    case kStreamingExtraOutside: return "the extra block would start past the inner block";
    case kStreamingNoMemory: return "no memory for the chunk buffer";
    case kStreamingApplyFailed: return "applying the control entries failed";
  }
  // A number outside the enum still gets text rather than a null pointer.
  return "unknown code";
}

const char* StatusText(int status) {
  switch (status) {
    case kWalkControlTruncated: return "the control block ended inside an entry";
    case kWalkAddOutOfRange: return "a negative length, or an add part past the new size";
    case kWalkAddFailed: return "the add part failed (diff block exhausted, write failed or quit)";
    case kWalkCopyOutOfRange: return "the copy part would pass the new size";
    case kWalkCopyFailed: return "the copy part failed (extra block exhausted, write failed or quit)";
    case kWalkQuit: return "the user quit between entries";
  }
  // An unknown walk status adds nothing after the separator.
  return "";
}

}  // namespace

std::string DescribeStreamingResult(const StreamingApplyResult& result) {
  std::string text = "code " + std::to_string(result.code) + ", status " + std::to_string(result.status) + ": " +
                     CodeText(result.code);
  if (result.code == kStreamingApplyFailed) {
    text += ": ";
    text += StatusText(result.status);
  } else if (result.status > 0) {
    text += ": ";
    text += std::strerror(result.status);
  }
  return text;
}

}  // namespace vht::patch
