// Free space and mount points, for the disk-space checks before installs and updates.
#pragma once

#include <cstdint>
#include <string>

namespace vht::platform {

// Bytes free to this user on the file system that holds `path` (or its nearest
// existing parent); -1 when nothing along the path exists.
int64_t FreeDiskSpace(const std::string& path);
// The mount point of the file system that holds `path` (or its nearest existing
// parent): the "drive" of the path. Empty when nothing along the path exists.
std::string MountPointOf(const std::string& path);

}  // namespace vht::platform
