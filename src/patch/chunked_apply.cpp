#include "patch/chunked_apply.h"

#include <algorithm>
#include <cstring>

namespace vht::patch {
namespace {

static_assert(kStreamingPieceSize % kChunkSize == 0, "the quit probe is asked at a chunk boundary");

// The sink for WalkControl: gathers new bytes into the chunk buffer, appends each full
// chunk to the new file and asks the quit probe after every full piece.
class ChunkWriter {
 public:
  ChunkWriter(OldFile* old, StagedFile* out, ByteBuffer* chunk, const QuitProbe& quitRequested)
      : old_(old), out_(out), chunk_(chunk), quitRequested_(quitRequested) {}

  bool Add(int64_t oldPos, std::span<const uint8_t> diff) {
    auto readOld = [this](uint8_t* out, size_t count, int64_t offset) { return old_->Read(out, count, offset); };
    std::span<const uint8_t> loaded = old_->LoadedBytes();
    while (!diff.empty()) {
      size_t n = std::min(diff.size(), Room());
      uint8_t* out = chunk_->data() + filled_;
      if (oldPos >= 0 && static_cast<uint64_t>(oldPos) + n <= loaded.size()) {
        SumBytes(out, loaded.data() + oldPos, diff.data(), n);
      } else {
        if (!PlaceOldBytes(out, n, oldPos, old_->size(), readOld)) return false;
        AddDiffBytes(out, diff.data(), n);
      }
      diff = diff.subspan(n);
      if (oldPos < old_->size()) oldPos += static_cast<int64_t>(n);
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
  bool Finish() { return Write(filled_); }

  bool WriteFailed() const { return writeFailed_; }

 private:
  size_t Room() const { return chunk_->size() - filled_; }

  // Counts `n` new bytes; appends the chunk when it is full and, after each full piece,
  // asks the quit probe. A buffer smaller than a chunk holds the whole file, which never
  // reaches a piece, so the check between entries follows.
  bool Advance(size_t n) {
    filled_ += n;
    if (filled_ < chunk_->size()) return true;
    filled_ = 0;
    if (!Write(chunk_->size())) return false;
    written_ += chunk_->size();
    return written_ % kStreamingPieceSize != 0 || !QuitRequested();
  }

  bool Write(size_t size) {
    writeFailed_ = out_->Append(chunk_->data(), size) != size;
    return !writeFailed_;
  }

  OldFile* old_;
  StagedFile* out_;
  ByteBuffer* chunk_;
  const QuitProbe& quitRequested_;
  size_t filled_ = 0;
  uint64_t written_ = 0;
  bool writeFailed_ = false;
};

// No chunk needs to be larger than the new file or than all the bytes the patch can
// supply, so small patches take small buffers.
size_t ChunkSizeFor(int64_t newSize, const InnerBlocks& blocks) {
  uint64_t supply = blocks.diff.size() + blocks.extra.size();
  uint64_t size = std::min<uint64_t>({kChunkSize, static_cast<uint64_t>(newSize), supply});
  return static_cast<size_t>(std::max<uint64_t>(size, 1));
}

}  // namespace

ChunkedApplyResult ApplyInChunks(const InnerBlocks& blocks, int64_t newSize, OldFile* old, StagedFile* out,
                                 const QuitProbe& quitRequested) {
  ByteBuffer chunk;
  if (!chunk.Allocate(ChunkSizeFor(newSize, blocks))) return {kChunkBufferUnavailable, false};
  ChunkWriter writer(old, out, &chunk, quitRequested);
  int status = WalkControl(blocks, newSize, writer);
  if (status == kWalkDone && !writer.Finish()) status = kWalkAddFailed;
  return {status, writer.WriteFailed()};
}

}  // namespace vht::patch
