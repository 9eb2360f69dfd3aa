// vhtctl patch: makes BSDIFN40 patches for publishers and applies them with either of the
// launcher's appliers, so that a release can be checked before it ships.
#include <cstdio>
#include <string>

#include "command.h"
#include "patch/memory_patch_applier.h"
#include "patch/patch_generator.h"
#include "patch/streaming_patch_applier.h"

namespace vht::vhtctl {
namespace {

// Expects make OLD NEW OUT; returning 2 means bad usage, which Run answers with the usage text.
int Make(const Args& args) {
  if (args.size() != 4) return 2;
  patch::PatchMakeResult result = patch::MakePatchFile(args[1], args[2], args[3]);
  // Any other result code is printed with its text and becomes exit 1.
  if (result.code == patch::kMakeOk) return 0;
  std::fprintf(stderr, "patch make: code %d: %s\n", result.code, result.text.c_str());
  return 1;
}

// A failed streaming result is printed through DescribeStreamingResult rather than as a bare code.
int ApplyStreaming(const std::string& oldPath, const std::string& newPath, const std::string& patchPath) {
  patch::StreamingApplyResult result = patch::ApplyPatchStreaming(oldPath, newPath, patchPath);
  if (result.code == patch::kStreamingOk) return 0;
  std::fprintf(stderr, "patch apply: %s\n", patch::DescribeStreamingResult(result).c_str());
  return 1;
}

int ApplyInMemory(const std::string& oldPath, const std::string& newPath, const std::string& patchPath) {
  patch::MemoryApplyResult result = patch::ApplyPatchInMemory(oldPath, newPath, patchPath);
  // The diagnostics are printed whether or not the apply succeeded.
  for (const std::string& line : result.diagnostics) std::fprintf(stderr, "%s\n", line.c_str());
  if (result.code == 0) return 0;
  std::fprintf(stderr, "patch apply --in-memory: code %d\n", result.code);
  return 1;
}

int Apply(const Args& args) {
  // --in-memory is recognised only as the fifth argument; anything else in that place is bad
  // usage.
  bool inMemory = args.size() == 5 && args[4] == "--in-memory";
  if (args.size() != 4 && !inMemory) return 2;
  return inMemory ? ApplyInMemory(args[1], args[2], args[3]) : ApplyStreaming(args[1], args[2], args[3]);
}

int Run(const Args& args) {
  int exitCode = 2;
  // Both checks run; an unknown or missing subcommand leaves exitCode at 2, so Make and Apply get
  // the usage text simply by returning 2.
  if (!args.empty() && args[0] == "make") exitCode = Make(args);
  if (!args.empty() && args[0] == "apply") exitCode = Apply(args);
  if (exitCode == 2) {
    std::fputs("usage: vhtctl patch make OLD NEW OUT\n"
               "       vhtctl patch apply OLD NEW PATCH [--in-memory]\n",
               stderr);
  }
  return exitCode;
}

// Constructing this object registers the command, its usage line and its exit codes with main's
// dispatcher.
VhtctlCommand kCommand("patch", "patch make OLD NEW OUT | patch apply OLD NEW PATCH [--in-memory]",
                       "  0  the patch is made or applied\n  1  it could not be, with the reason\n  2  bad usage\n",
                       &Run);

}  // namespace
}  // namespace vht::vhtctl
