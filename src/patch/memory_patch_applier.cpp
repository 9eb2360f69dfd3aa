#include "patch/memory_patch_applier.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "patch/byte_buffer.h"
#include "patch/file_io.h"
#include "patch/inner_block.h"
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

// Adds go in slices this small, so that the old bytes placed in the output are still in
// the processor's cache when the diff is added to them.
constexpr size_t kAddSlice = size_t{256} << 10;

// The in-memory applier's sink for WalkControl: writes new bytes straight into the output.
// `ReadOld` is PlaceOldBytes's reader of old bytes.
template <class ReadOld>
class BufferWriter {
 public:
  BufferWriter(ReadOld readOld, int64_t oldSize, std::span<uint8_t> out)
      : readOld_(readOld), oldSize_(oldSize), out_(out) {}

  bool Add(int64_t oldPos, std::span<const uint8_t> diff) {
    while (!diff.empty()) {
      size_t n = std::min(diff.size(), kAddSlice);
      uint8_t* out = out_.data() + filled_;
      if (!PlaceOldBytes(out, n, oldPos, oldSize_, readOld_)) return false;
      AddDiffBytes(out, diff.data(), n);
      diff = diff.subspan(n);
      if (oldPos < oldSize_) oldPos += static_cast<int64_t>(n);
      filled_ += n;
    }
    return true;
  }

  bool Copy(std::span<const uint8_t> extra) {
    std::memcpy(out_.data() + filled_, extra.data(), extra.size());
    filled_ += extra.size();
    return true;
  }

  bool QuitRequested() const { return false; }

 private:
  ReadOld readOld_;
  int64_t oldSize_;
  std::span<uint8_t> out_;
  size_t filled_ = 0;
};

// Every new byte comes from the diff or the extra block (or, when those cannot be told
// apart, from the bytes after the header), so a header asking for more is corrupt;
// checking first keeps it from reserving that much memory.
bool NewSizeWithinSupply(std::span<const uint8_t> inner, const InnerHeader& header) {
  InnerBlocks blocks;
  uint64_t failedOffset = 0;
  uint64_t supply = inner.size() - kInnerHeaderSize;
  if (LocateBlocks(inner, header, &blocks, &failedOffset) == LayoutProblem::kNone) {
    supply = blocks.diff.size() + blocks.extra.size();
  }
  return static_cast<uint64_t>(header.newSize) <= supply;
}

int WriteNewFile(const std::string& newPath, mode_t mode, const ByteBuffer& bytes, Diagnostics* diagnostics) {
  StagedFile out;
  if (!out.Create(newPath, mode)) {
    diagnostics->push_back(Format("failed to write new file: %s", newPath.c_str()));
    return -1;
  }
  size_t written = out.Append(bytes.data(), bytes.size());
  if (written == 0 && !bytes.bytes().empty()) {
    diagnostics->push_back(Format("failed to write to new file: %s", newPath.c_str()));
    return -1;
  }
  if (written != bytes.size()) {
    diagnostics->push_back(Format("failed to write to new file: %s, diff size(%zu:%zu)", newPath.c_str(), written,
                                  bytes.size()));
    return -1;
  }
  if (!out.Commit()) {
    diagnostics->push_back(Format("failed to write new file: %s", newPath.c_str()));
    return -1;
  }
  return 0;
}

// ApplyInnerBlockInMemory with the old file's bytes coming from `readOld`.
template <class ReadOld>
int ApplyInnerBlock(ReadOld readOld, int64_t oldSize, std::span<const uint8_t> inner, std::span<uint8_t> out,
                    Diagnostics* diagnostics) {
  InnerHeader header;
  HeaderProblem problem = ReadInnerHeader(inner, &header);
  if (problem == HeaderProblem::kTooShort) {
    diagnostics->push_back("fread(patchfile)");
    return -1;
  }
  if (problem == HeaderProblem::kWrongMagic) {
    diagnostics->push_back(kCorruptPatch);
    return -1;
  }
  if (header.newSize < 0 || static_cast<uint64_t>(header.newSize) != out.size()) {
    diagnostics->push_back("Corrupt param of newsize");
    return -1;
  }
  if (problem == HeaderProblem::kNegativeLength) {
    diagnostics->push_back(kCorruptPatch);
    return -1;
  }
  InnerBlocks blocks;
  uint64_t failedOffset = 0;
  if (LocateBlocks(inner, header, &blocks, &failedOffset) != LayoutProblem::kNone) {
    diagnostics->push_back(Format("fseeko(patchfile, %llu)", static_cast<unsigned long long>(failedOffset)));
    return -1;
  }
  BufferWriter<ReadOld> writer(readOld, oldSize, out);
  if (WalkControl(blocks, header.newSize, writer) != kWalkDone) {
    diagnostics->push_back(kCorruptPatch);
    return -1;
  }
  return 0;
}

}  // namespace

int ApplyInnerBlockInMemory(std::span<const uint8_t> old, std::span<const uint8_t> inner, std::span<uint8_t> out,
                            Diagnostics* diagnostics) {
  auto copyOld = [old](uint8_t* dst, size_t count, int64_t offset) {
    std::memcpy(dst, old.data() + offset, count);
    return true;
  };
  return ApplyInnerBlock(copyOld, static_cast<int64_t>(old.size()), inner, out, diagnostics);
}

MemoryApplyResult ApplyPatchInMemory(const std::string& oldPath, const std::string& newPath,
                                     const std::string& patchPath) {
  MemoryApplyResult result{-1, {}};
  Diagnostics* diagnostics = &result.diagnostics;
  PatchEnvelope envelope;
  {
    FileHandle patch = FileHandle::OpenForReading(patchPath);
    if (!patch.IsOpen()) {
      diagnostics->push_back(Format("patch file: %s: %s", patchPath.c_str(), std::strerror(errno)));
      return result;
    }
    envelope = ReadPatchEnvelope(patch.fd());
  }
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
  FileHandle oldFile = FileHandle::OpenForReading(oldPath);
  int64_t oldSize = oldFile.IsOpen() ? OpenFileSize(oldFile.fd()) : -1;
  if (oldSize < 0) {
    diagnostics->push_back(Format("old file: %s", oldPath.c_str()));
    return result;
  }
  ByteBuffer bytes;
  if (!bytes.Allocate(static_cast<size_t>(header.newSize))) {
    diagnostics->push_back("Failed to allocate memory for new");
    return result;
  }
  // Old bytes are read where the control entries want them, straight into the new file's
  // buffer: no copy of the whole old file is ever made.
  bool oldReadFailed = false;
  auto readOld = [&](uint8_t* dst, size_t count, int64_t offset) {
    oldReadFailed = ReadUpToAt(oldFile.fd(), dst, count, offset) != static_cast<int64_t>(count);
    return !oldReadFailed;
  };
  int applied = ApplyInnerBlock(readOld, oldSize, inner, {bytes.data(), bytes.size()}, diagnostics);
  if (applied != 0) {
    if (oldReadFailed) diagnostics->push_back(Format("old file: %s", oldPath.c_str()));
    diagnostics->push_back("bapatch failed:");
    result.code = applied;
    return result;
  }
  result.code = WriteNewFile(newPath, PermissionBitsOf(oldFile.fd()), bytes, diagnostics);
  return result;
}

}  // namespace vht::patch
