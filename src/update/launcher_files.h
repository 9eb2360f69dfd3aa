// The launcher's own files during an update: which of them wait for the launcher's exit
// (its executable, the browser runtime, the fonts), the work a run left for an exit it
// never reached, and the check that the launcher folder holds what a map lists. The
// launcher's map names a release only once every file it lists is in place and
// verified; until then "tmp_launcher_version_map.txt" stays beside it, and with it the
// waiting files in the update folder and their lists. Worker thread, and the replace
// mode's only thread.
#pragma once

#include <string>

#include "update/pipeline.h"
#include "update/version_map.h"

namespace vht {

enum class LauncherFileKind {
  kOrdinary,        // copied into place by the apply
  kExecutable,      // the running launcher: the replace mode installs it after the exit
  kBrowserRuntime,  // "cef…": listed in cef_update.txt for the exit
  kFont,            // ".ttf" first found at the very end: listed in font_update.txt
};
LauncherFileKind KindOfLauncherFile(const std::string& path);

// A run that ended without its exit work (killed, a power cut) left files waiting in
// the update folder beside the unpromoted map: the flags say so again, so that this
// run's exit hands them to the replace mode (which checks each against the map first).
void RestorePendingLauncherWork(const std::string& base, RunFlags* flags);

// The launcher folder matches the server's map without them: what waits goes.
void DropPendingLauncherWork(const std::string& base, RunFlags* flags);

// Whether every file `map` lists (relative to `base`) has the map's digest.
bool FolderMatchesMap(const std::string& base, const VersionMap& map);

// The replace mode's work, once the launcher it replaces has exited: installs the new
// executable `source` over `target` (when both are given) and the listed browser-runtime
// files and fonts — each only when its digest is the one the waiting map names — then
// promotes that map when the whole launcher folder matches it. True when promoted.
bool CompleteLauncherUpdate(const std::string& base, const std::string& source, const std::string& target);

}  // namespace vht
