// The version strings of what is installed, read from the local maps into the
// context's worker fields, and the questions the game button asks about them. The
// reloads run on the worker thread; the questions on whichever thread owns `fields`.
#pragma once

#include "context/launcher_context.h"

namespace vht {

// localLauncherVersion from the launcher's map, "1.0.0" when it has none.
void ReloadLauncherVersion(LauncherContext& context);
// localGameVersion (and remoteGameVersion, and the display form) from the game
// folder's map; empty when the game is not installed.
void ReloadGameVersion(LauncherContext& context);
// The server offers a game version other than the installed one.
bool GameUpdateAvailable(const PipelineFields& fields);
// A fetched game update has not been completed (its temporary map is still there).
bool TempVersionMapExists(const LauncherContext& context);

}  // namespace vht
