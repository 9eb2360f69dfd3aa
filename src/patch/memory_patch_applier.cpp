#include "patch/memory_patch_applier.h"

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

// The in-memory applier's sink for WalkControl: writes new bytes straight into the output.
class BufferWriter {
 public:
  BufferWriter(std::span<const uint8_t> old, std::span<uint8_t> out) : old_(old), out_(out) {}

  bool Add(int64_t oldPos, std::span<const uint8_t> diff) {
    uint8_t* out = out_.data() + filled_;
    PlaceOldBytes(out, diff.size(), oldPos, static_cast<int64_t>(old_.size()),
                  [this](uint8_t* dst, size_t count, int64_t offset) {
                    std::memcpy(dst, old_.data() + offset, count);
                    return true;
                  });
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
  size_t written = WriteUpTo(out.fd(), bytes.data(), bytes.size());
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

}  // namespace

int ApplyInnerBlockInMemory(std::span<const uint8_t> old, std::span<const uint8_t> inner, std::span<uint8_t> out,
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
  ByteBuffer old;
  if (!oldFile.IsOpen() || !ReadWholeFileInto(oldFile, &old)) {
    diagnostics->push_back(Format("old file: %s", oldPath.c_str()));
    return result;
  }
  ByteBuffer bytes;
  if (!bytes.Allocate(static_cast<size_t>(header.newSize))) {
    diagnostics->push_back("Failed to allocate memory for new");
    return result;
  }
  int applied = ApplyInnerBlockInMemory(old.bytes(), inner, {bytes.data(), bytes.size()}, diagnostics);
  if (applied != 0) {
    diagnostics->push_back("bapatch failed:");
    result.code = applied;
    return result;
  }
  result.code = WriteNewFile(newPath, PermissionBitsOf(oldFile.fd()), bytes, diagnostics);
  return result;
}

}  // namespace vht::patch
