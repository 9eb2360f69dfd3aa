// The disk room a game update needs, and the player's question when a disk lacks it.
// Worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "update/version_map.h"

namespace vht {

class Pipeline;

// What lands on disk: every file or patch fetched into the update folder (`patches`
// lists the patched files with the patches' sizes; null when every file comes whole),
// plus the largest changed file's installed and new copy side by side.
int64_t GameUpdateDiskNeed(const std::string& gameFolder, const VersionMap& update, const VersionMap* patches);

// Checks both disks for the game update in the pipeline's records; false when the player
// was asked instead, whose "continue" goes on with the download.
bool HasRoomForGameUpdate(Pipeline& pipeline, const VersionMap* patches);

}  // namespace vht
