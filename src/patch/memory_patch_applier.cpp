#include "patch/memory_patch_applier.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "patch/byte_buffer.h"
#include "patch/chunked_apply.h"
#include "patch/file_io.h"
#include "patch/inner_block.h"
#include "patch/old_file.h"
#include "patch/patch_envelope.h"
#include "patch/staged_file.h"

namespace vht::patch {
namespace {

constexpr char kCorruptPatch[] = "Corrupt patch";

template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[1024];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// ApplyInnerBlockInMemory's sink for WalkControl: writes new bytes straight into the output.
class BufferWriter {
 public:
  BufferWriter(std::span<const uint8_t> old, std::span<uint8_t> out) : old_(old), out_(out) {}

  bool Add(int64_t oldPos, std::span<const uint8_t> diff) {
    auto copyOld = [this](uint8_t* dst, size_t count, int64_t offset) {
      std::memcpy(dst, old_.data() + offset, count);
      return true;
    };
    uint8_t* out = out_.data() + filled_;
    PlaceOldBytes(out, diff.size(), oldPos, static_cast<int64_t>(old_.size()), copyOld);
    AddDiffBytes(out, diff.data(), diff.size());
    filled_ += diff.size();
    return true;
  }

  bool Copy(std::span<const uint8_t> extra) {
    std::memcpy(out_.data() + filled_, extra.data(), extra.size());
    filled_ += extra.size();
    return true;
  }

  bool QuitRequested() const { return false; }

 private:
  std::span<const uint8_t> old_;
  std::span<uint8_t> out_;
  size_t filled_ = 0;
};

// Every new byte comes from the diff or the extra block (or, when those cannot be told
// apart, from the bytes after the header), so a header asking for more is corrupt;
// checking first tells so before the old file's state and before any new file is made.
bool NewSizeWithinSupply(std::span<const uint8_t> inner, const InnerHeader& header) {
  InnerBlocks blocks;
  uint64_t failedOffset = 0;
  uint64_t supply = inner.size() - kInnerHeaderSize;
  if (LocateBlocks(inner, header, &blocks, &failedOffset) == LayoutProblem::kNone) {
    supply = blocks.diff.size() + blocks.extra.size();
  }
  return static_cast<uint64_t>(header.newSize) <= supply;
}

// Builds the new file chunk by chunk into a staged file, which takes the final name only
// once it is whole.
int WriteNewFile(const InnerBlocks& blocks, int64_t newSize, OldFile* old, int oldFd, const std::string& newPath,
                 Diagnostics* diagnostics) {
  StagedFile out;
  if (!out.Create(newPath, PermissionBitsOf(oldFd))) {
    diagnostics->push_back(Format("failed to write new file: %s", newPath.c_str()));
    return -1;
  }
  ChunkedApplyResult applied = ApplyInChunks(blocks, newSize, old, &out, {});
  if (applied.status == kChunkBufferUnavailable) {
    diagnostics->push_back("Failed to allocate memory for new");
    return -1;
  }
  if (applied.writeFailed && out.appended() == 0) {
    diagnostics->push_back(Format("failed to write to new file: %s", newPath.c_str()));
    return -1;
  }
  if (applied.writeFailed) {
    diagnostics->push_back(Format("failed to write to new file: %s, diff size(%lld:%lld)", newPath.c_str(),
                                  static_cast<long long>(out.appended()), static_cast<long long>(newSize)));
    return -1;
  }
  if (applied.status != kWalkDone) {
    diagnostics->push_back(kCorruptPatch);
    diagnostics->push_back("bapatch failed:");
    return -1;
  }
  if (!out.Commit()) {
    diagnostics->push_back(Format("failed to write new file: %s", newPath.c_str()));
    return -1;
  }
  return 0;
}

// Checks an inner block for a new file of `expectedSize` bytes and finds its blocks; on a
// problem appends the diagnostic and returns false.
bool CheckInnerBlock(std::span<const uint8_t> inner, int64_t expectedSize, InnerHeader* header, InnerBlocks* blocks,
                     Diagnostics* diagnostics) {
  HeaderProblem problem = ReadInnerHeader(inner, header);
  if (problem == HeaderProblem::kTooShort) {
    diagnostics->push_back("fread(patchfile)");
    return false;
  }
  if (problem == HeaderProblem::kWrongMagic) {
    diagnostics->push_back(kCorruptPatch);
    return false;
  }
  if (header->newSize < 0 || header->newSize != expectedSize) {
    diagnostics->push_back("Corrupt param of newsize");
    return false;
  }
  if (problem == HeaderProblem::kNegativeLength) {
    diagnostics->push_back(kCorruptPatch);
    return false;
  }
  uint64_t failedOffset = 0;
  if (LocateBlocks(inner, *header, blocks, &failedOffset) != LayoutProblem::kNone) {
    diagnostics->push_back(Format("fseeko(patchfile, %llu)", static_cast<unsigned long long>(failedOffset)));
    return false;
  }
  return true;
}

}  // namespace

int ApplyInnerBlockInMemory(std::span<const uint8_t> old, std::span<const uint8_t> inner, std::span<uint8_t> out,
                            Diagnostics* diagnostics) {
  InnerHeader header;
  InnerBlocks blocks;
  if (!CheckInnerBlock(inner, static_cast<int64_t>(out.size()), &header, &blocks, diagnostics)) return -1;
  BufferWriter writer(old, out);
  if (WalkControl(blocks, header.newSize, writer) != kWalkDone) {
    diagnostics->push_back(kCorruptPatch);
    return -1;
  }
  return 0;
}

MemoryApplyResult ApplyPatchInMemory(const std::string& oldPath, const std::string& newPath,
                                     const std::string& patchPath) {
  MemoryApplyResult result{-1, {}};
  Diagnostics* diagnostics = &result.diagnostics;
  FileHandle patch = FileHandle::OpenForReading(patchPath);
  if (!patch.IsOpen()) {
    diagnostics->push_back(Format("patch file: %s: %s", patchPath.c_str(), std::strerror(errno)));
    return result;
  }
  // The old file is opened first so that loading it whole overlaps inflating the patch;
  // its failure still counts only after the patch's own checks.
  FileHandle oldHandle = FileHandle::OpenForReading(oldPath);
  int64_t oldSize = oldHandle.IsOpen() ? OpenFileSize(oldHandle.fd()) : -1;
  OldFile old(oldHandle.fd(), oldSize, std::numeric_limits<int64_t>::max());
  PatchEnvelope envelope = ReadPatchEnvelope(patch.fd());
  if (envelope.code != kEnvelopeOk) {
    diagnostics->push_back(Format("patch envelope(%s): %d", patchPath.c_str(), envelope.code));
    return result;
  }
  std::span<const uint8_t> inner = envelope.innerBlock.bytes();
  InnerHeader header;
  HeaderProblem problem = ReadInnerHeader(inner, &header);
  if (problem == HeaderProblem::kTooShort) {
    diagnostics->push_back(Format("fread(%s)", patchPath.c_str()));
    return result;
  }
  if (problem != HeaderProblem::kNone || !NewSizeWithinSupply(inner, header)) {
    diagnostics->push_back(kCorruptPatch);
    return result;
  }
  if (oldSize < 0 || !old.Wait()) {
    diagnostics->push_back(Format("old file: %s", oldPath.c_str()));
    return result;
  }
  InnerBlocks blocks;
  if (!CheckInnerBlock(inner, header.newSize, &header, &blocks, diagnostics)) {
    diagnostics->push_back("bapatch failed:");
    return result;
  }
  result.code = WriteNewFile(blocks, header.newSize, &old, oldHandle.fd(), newPath, diagnostics);
  return result;
}

}  // namespace vht::patch
