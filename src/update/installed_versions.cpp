/*
 * Reads the installed launcher and game versions from their version maps into the worker fields
 * and answers the game button's questions about them. GameUpdateAvailable compares the fields the
 * reloads set.
 */
#include "update/installed_versions.h"

#include "base/file_util.h"
#include "update/version_map.h"

namespace vht {

void ReloadLauncherVersion(LauncherContext& context) {
  context.worker.localLauncherVersion =
      ReadMapVersion(JoinPath(context.BaseFolder(), kLauncherMapFile), kDefaultVersion);
}

void ReloadGameVersion(LauncherContext& context) {
  PipelineFields& fields = context.worker;
  fields.localGameVersion =
      ReadMapVersion(JoinPath(context.SettingsSnapshot().gamePath, kGameMapFile), "");
  // Starting remote equal to local means no update is reported until remoteGameVersion is set to
  // something else.
  fields.remoteGameVersion = fields.localGameVersion;
  fields.localGameVersionDisplay = FormatGameVersion(fields.localGameVersion);
}

bool GameUpdateAvailable(const PipelineFields& fields) {
  return !fields.remoteGameVersion.empty() && !fields.localGameVersion.empty() &&
         fields.remoteGameVersion != fields.localGameVersion;
}

bool TempVersionMapExists(const LauncherContext& context) {
  return FileExists(JoinPath(context.SettingsSnapshot().gamePath, kTempGameMapFile));
}

}  // namespace vht
