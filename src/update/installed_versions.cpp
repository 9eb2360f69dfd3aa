#include "update/installed_versions.h"

#include "base/file_util.h"
#include "update/version_map.h"

namespace vht {

void ReloadLauncherVersion(LauncherContext& context) {
  context.localLauncherVersion =
      ReadMapVersion(JoinPath(context.BaseFolder(), "launcher_version_map.txt"), "1.0.0");
}

void ReloadGameVersion(LauncherContext& context) {
  context.localGameVersion =
      ReadMapVersion(JoinPath(context.settings.gamePath, "version_map.txt"), "");
  context.remoteGameVersion = context.localGameVersion;
  context.localGameVersionDisplay = FormatGameVersion(context.localGameVersion);
}

bool GameUpdateAvailable(const LauncherContext& context) {
  return !context.remoteGameVersion.empty() && !context.localGameVersion.empty() &&
         context.remoteGameVersion != context.localGameVersion;
}

bool TempVersionMapExists(const LauncherContext& context) {
  return FileExists(JoinPath(context.settings.gamePath, "tmp_version_map.txt"));
}

}  // namespace vht
