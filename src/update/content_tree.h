// The names launchers rely on in the gate's and the content server's trees: the two
// gate requests, the patch folders ("patchs/<installed version>/") with their patch
// list, the patch file suffix, and the game executable's patch that marks that suffix.
// Constants and pure functions, usable from any thread.
#pragma once

#include <algorithm>
#include <string>

#include "system/game_process.h"

namespace vht {

// Gate requests; a static gate serves them as files under these names.
inline constexpr char kGateUrlsPath[] = "get/urls";
inline constexpr char kPreDownloadPath[] = "pre_download";

// Patches that lead from an installed version live below this folder of the content tree.
inline constexpr char kPatchRootFolder[] = "patchs";
inline constexpr char kPatchListFile[] = "patch_list.txt";
inline constexpr char kPatchExtension[] = ".patch";

// Its presence in a patch folder tells launchers that patches end in ".patch".
inline std::string PatchNamingMarker() { return std::string(system::kGameExecutableName) + kPatchExtension; }

// The folder name below "patchs" for patches from `installedVersion`: a game version as
// it is, a launcher version with every "." turned into "_".
inline std::string PatchFolderName(std::string installedVersion, bool launcher) {
  if (launcher) std::replace(installedVersion.begin(), installedVersion.end(), '.', '_');
  return installedVersion;
}

}  // namespace vht
