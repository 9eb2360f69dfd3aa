// The next game releases below the pre-download folder, one folder each: whether one is
// complete, which are no longer newer than the installed game, and the decision the idle
// chain takes about the next release (offer it, resume it, or say it is complete), with
// the panel's page that shows it. Worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "update/version_map.h"

namespace vht {

class LauncherContext;
class Pipeline;

// The folder the release `version` is pre-downloaded into.
std::string PreDownloadReleaseFolder(const LauncherContext& context, const std::string& version);
// The patches from the installed version to the next release, or null when the game
// fetches whole files.
const VersionMap* PreDownloadPatches(Pipeline& pipeline);
// The next release's files that differ from the installed game's, in `update`; false
// without a readable installed map.
bool DiffWithInstalledGame(Pipeline& pipeline, const VersionMap& release, VersionMap* update);

// The pipeline's questions about the next release.
// -1 no next release known; 0 its folder holds the complete pre-download; 1 otherwise.
int32_t PreDownloadFinished(Pipeline& pipeline);
// Deletes the folders of releases not newer than the installed game; returns the
// number of folders kept, 0 without any, -1 without an installed game, -2 when the
// installed version is not a game version. Names that are not game versions leave the
// list but keep their folders.
int32_t CleanPreDownloadFolders(LauncherContext& context);
// An unfinished pre-download of `version` exists below `preDownloadFolder`.
bool PreDownloadTempMapExists(const std::string& preDownloadFolder, const std::string& version);
// The end of the idle chain: offer the next release, resume the pre-download the
// player asked for, or say that it is complete.
void PreDownloadDecision(Pipeline& pipeline);
// Selects the panel's page (`page` -1 keeps it) with `code`, and remembers both for the
// published view.
void ShowPreDownloadPage(Pipeline& pipeline, int32_t page, int32_t code);

}  // namespace vht
