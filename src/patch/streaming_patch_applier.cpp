#include "patch/streaming_patch_applier.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "patch/file_io.h"
#include "patch/inner_block.h"
#include "patch/patch_envelope.h"
#include "patch/staged_file.h"

namespace vht::patch {
namespace {

// New bytes are gathered in a buffer this small so that it stays in the processor's cache
// while the old bytes are read into it, the diff is added and the kernel copies it out.
constexpr size_t kChunkSize = size_t{1} << 20;
static_assert(kStreamingPieceSize % kChunkSize == 0, "the quit probe is asked at a chunk boundary");

// The streaming applier's sink for WalkControl: gathers new bytes into the chunk buffer,
// appends each full chunk to the new file and asks the quit probe after every full piece.
class ChunkWriter {
 public:
  ChunkWriter(int oldFd, int64_t oldSize, StagedFile* out, ByteBuffer* chunk, const QuitProbe& quitRequested)
      : oldFd_(oldFd), oldSize_(oldSize), out_(out), chunk_(chunk), quitRequested_(quitRequested) {}

  bool Add(int64_t oldPos, std::span<const uint8_t> diff) {
    auto readOld = [this](uint8_t* out, size_t count, int64_t offset) {
      return ReadUpToAt(oldFd_, out, count, offset) == static_cast<int64_t>(count);
    };
    while (!diff.empty()) {
      size_t n = std::min(diff.size(), Room());
      uint8_t* out = chunk_->data() + filled_;
      if (!PlaceOldBytes(out, n, oldPos, oldSize_, readOld)) return false;
      AddDiffBytes(out, diff.data(), n);
      diff = diff.subspan(n);
      if (oldPos < oldSize_) oldPos += static_cast<int64_t>(n);
      if (!Advance(n)) return false;
    }
    return true;
  }

  bool Copy(std::span<const uint8_t> extra) {
    while (!extra.empty()) {
      size_t n = std::min(extra.size(), Room());
      std::memcpy(chunk_->data() + filled_, extra.data(), n);
      extra = extra.subspan(n);
      if (!Advance(n)) return false;
    }
    return true;
  }

  bool QuitRequested() const { return quitRequested_ && quitRequested_(); }

  // Writes what is left of the last chunk.
  bool Finish() { return out_->Append(chunk_->data(), filled_) == filled_; }

 private:
  size_t Room() const { return chunk_->size() - filled_; }

  // Counts `n` new bytes; appends the chunk when it is full and, after each full piece,
  // asks the quit probe. A buffer smaller than a chunk holds the whole file, which never
  // reaches a piece, so the check between entries follows.
  bool Advance(size_t n) {
    filled_ += n;
    if (filled_ < chunk_->size()) return true;
    filled_ = 0;
    if (out_->Append(chunk_->data(), chunk_->size()) != chunk_->size()) return false;
    written_ += chunk_->size();
    return written_ % kStreamingPieceSize != 0 || !QuitRequested();
  }

  int oldFd_;
  int64_t oldSize_;
  StagedFile* out_;
  ByteBuffer* chunk_;
  const QuitProbe& quitRequested_;
  size_t filled_ = 0;
  uint64_t written_ = 0;
};

// No chunk needs to be larger than the new file or than all the bytes the patch can
// supply, so small patches take small buffers.
size_t ChunkSizeFor(const InnerHeader& header, const InnerBlocks& blocks) {
  uint64_t supply = blocks.diff.size() + blocks.extra.size();
  uint64_t size = std::min<uint64_t>({kChunkSize, static_cast<uint64_t>(header.newSize), supply});
  return static_cast<size_t>(std::max<uint64_t>(size, 1));
}

// Applies a checked inner block, writing the new file through `out`.
StreamingApplyResult ApplyInnerBlock(const ByteBuffer& inner, const InnerHeader& header, const FileHandle& old,
                                     int64_t oldSize, StagedFile* out, const QuitProbe& quitRequested) {
  InnerBlocks blocks;
  uint64_t failedOffset = 0;
  switch (LocateBlocks(inner.bytes(), header, &blocks, &failedOffset)) {
    case LayoutProblem::kDiffOutside: return {kStreamingDiffOutside, 0};
    case LayoutProblem::kExtraOutside: return {kStreamingExtraOutside, 0};
    case LayoutProblem::kNone: break;
  }
  ByteBuffer chunk;
  if (!chunk.Allocate(ChunkSizeFor(header, blocks))) return {kStreamingNoMemory, 0};
  ChunkWriter writer(old.fd(), oldSize, out, &chunk, quitRequested);
  int status = WalkControl(blocks, header.newSize, writer);
  if (status == kWalkDone && !writer.Finish()) status = kWalkAddFailed;
  if (status != kWalkDone) return {kStreamingApplyFailed, status};
  if (!out->Commit()) return {kStreamingNewNotCreated, errno};
  return {kStreamingOk, 0};
}

}  // namespace

StreamingApplyResult ApplyPatchStreaming(const std::string& oldPath, const std::string& newPath,
                                         const std::string& patchPath, const QuitProbe& quitRequested) {
  PatchEnvelope envelope;
  {
    FileHandle patch = FileHandle::OpenForReading(patchPath);
    if (!patch.IsOpen()) return {kStreamingPatchUnreadable, errno};
    envelope = ReadPatchEnvelope(patch.fd());
  }
  if (envelope.code != kEnvelopeOk) return {kStreamingPatchUnreadable, envelope.code};
  InnerHeader header;
  if (ReadInnerHeader(envelope.innerBlock.bytes(), &header) != HeaderProblem::kNone) return {kStreamingBadHeader, 0};

  FileHandle old = FileHandle::OpenForReading(oldPath);
  if (!old.IsOpen()) return {kStreamingOldUnreadable, errno};
  int64_t oldSize = OpenFileSize(old.fd());
  if (oldSize < 0) return {kStreamingOldUnreadable, 0};
  StagedFile out;
  if (!out.Create(newPath, PermissionBitsOf(old.fd()))) return {kStreamingNewNotCreated, errno};
  return ApplyInnerBlock(envelope.innerBlock, header, old, oldSize, &out, quitRequested);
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
