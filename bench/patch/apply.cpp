// Applies a patch with one of the launcher's appliers, linked with nothing but the patch
// library: the launcher runs its appliers inside its own process, so the benchmark times
// the applier, not the loading of the network and TLS libraries vhtctl starts with.
//   patch_bench_apply OLD NEW PATCH [--in-memory]   exit 0 when the new file is made
#include <cstring>

#include "patch/memory_patch_applier.h"
#include "patch/streaming_patch_applier.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[4], "--in-memory") == 0) {
    return vht::patch::ApplyPatchInMemory(argv[1], argv[2], argv[3]).code == 0 ? 0 : 1;
  }
  if (argc != 4) return 2;
  return vht::patch::ApplyPatchStreaming(argv[1], argv[2], argv[3]).code == vht::patch::kStreamingOk ? 0 : 1;
}
