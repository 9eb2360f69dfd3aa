// libFuzzer target over the patch envelope and both appliers. Each input is tried twice:
// as a patch file as downloaded (envelope first), and as an inner block wrapped in an
// envelope here, so that mutations reach the control walk without having to keep a zlib
// stream intact. The appliers must agree: both succeed with the same bytes or both fail.
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "patch/memory_patch_applier.h"
#include "patch/streaming_patch_applier.h"
#include "support/fuzz_files.h"

namespace {

using namespace vht::patch;

std::string ReadAll(const std::string& path, bool* exists) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  *exists = f != nullptr;
  if (f == nullptr) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// The fixed old file and the names each input writes, in the scratch folder.
struct Workspace {
  Workspace() {
    std::string old;
    for (int i = 0; i < 1500; ++i) old += static_cast<char>((i * 37) ^ (i >> 3));
    vht::fuzz::WriteBytes(Path("old"), old);
  }
  std::string Path(const char* name) const { return vht::fuzz::ScratchPath(std::string("patch/") + name); }
};

const Workspace& TheWorkspace() {
  static Workspace workspace;
  return workspace;
}

// Applies the patch file with both appliers and traps when they disagree.
void ApplyBothAndCompare(const Workspace& w) {
  ::unlink(w.Path("streaming").c_str());
  ::unlink(w.Path("memory").c_str());
  StreamingApplyResult streaming = ApplyPatchStreaming(w.Path("old"), w.Path("streaming"), w.Path("patch"));
  MemoryApplyResult memory = ApplyPatchInMemory(w.Path("old"), w.Path("memory"), w.Path("patch"));
  bool streamingWritten, memoryWritten;
  std::string streamingBytes = ReadAll(w.Path("streaming"), &streamingWritten);
  std::string memoryBytes = ReadAll(w.Path("memory"), &memoryWritten);
  if ((streaming.code == kStreamingOk) != (memory.code == 0)) __builtin_trap();
  if (streamingWritten != (streaming.code == kStreamingOk) || memoryWritten != (memory.code == 0)) __builtin_trap();
  if (streamingBytes != memoryBytes) __builtin_trap();
}

// The envelope zlib makes with stored blocks: cheap, and the inner block stays as given.
std::vector<uint8_t> Envelope(const uint8_t* inner, size_t size) {
  uLongf length = ::compressBound(size);
  std::vector<uint8_t> envelope(8 + length);
  if (::compress2(envelope.data() + 8, &length, inner, size, Z_NO_COMPRESSION) != Z_OK) __builtin_trap();
  envelope.resize(8 + length);
  for (int i = 0; i < 4; ++i) {
    envelope[i] = static_cast<uint8_t>(size >> (8 * i));
    envelope[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
  return envelope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& w = TheWorkspace();
  vht::fuzz::WriteBytes(w.Path("patch"), std::string_view(reinterpret_cast<const char*>(data), size));
  ApplyBothAndCompare(w);
  std::vector<uint8_t> envelope = Envelope(data, size);
  vht::fuzz::WriteBytes(w.Path("patch"), std::string_view(reinterpret_cast<const char*>(envelope.data()), envelope.size()));
  ApplyBothAndCompare(w);
  return 0;
}
