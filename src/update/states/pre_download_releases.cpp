/*
 * Reads and tidies the per-release folders below the pre-download folder and takes the idle
 * chain's last decision about the next release. PreDownloadFinished checks both the listed
 * versions and the release's completed map. PreDownloadDecision turns its answer into a panel page
 * or a new PreDownloadState. ShowPreDownloadPage stores the page, the code and the started flag in
 * the shared pre-download fields before posting to the main window.
 */
#include "update/states/pre_download_releases.h"

#include <algorithm>
#include <filesystem>

#include "base/file_util.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "context/window_messages.h"
#include "update/pipeline.h"
#include "update/states/pre_download_state.h"
#include "update/states/request_patch_state.h"
#include "update/version_records.h"

namespace vht {

std::string PreDownloadReleaseFolder(const LauncherContext& context, const std::string& version) {
  return JoinPath(context.PreDownloadFolder(), version);
}

const VersionMap* PreDownloadPatches(Pipeline& pipeline) {
  // An empty patch record, as left by a failed patch list, also means whole files.
  const bool used = pipeline.context().worker.remote.patchOption > 0 &&
                    !pipeline.records()[kPreDownloadPatchRecord].empty();
  return used ? &pipeline.records()[kPreDownloadPatchRecord] : nullptr;
}

bool DiffWithInstalledGame(Pipeline& pipeline, const VersionMap& release, VersionMap* update) {
  update->clear();
  VersionMap installed;
  const std::string game = pipeline.context().SettingsSnapshot().gamePath;
  if (!LoadVersionMap(JoinPath(game, kGameMapFile), &installed, nullptr)) return false;
  std::vector<std::string> deletions;
  // Only the changed files are used; the deletions are discarded.
  DiffVersionMaps(installed, release, update, &deletions);
  return true;
}

int32_t PreDownloadFinished(Pipeline& pipeline) {
  const PreDownloadFields& fields = pipeline.context().worker.preDownload;
  if (fields.version.empty()) return -1;
  const auto& names = fields.versions;
  // A version not yet in the list of completed releases is unfinished, whatever its folder holds.
  if (std::find(names.begin(), names.end(), fields.version) == names.end()) return 1;
  VersionMap& complete = pipeline.records()[kLocalPreDownloadRecord];
  complete.clear();
  const std::string map = JoinPath(PreDownloadReleaseFolder(pipeline.context(), fields.version), kPreDownloadMapFile);
  // A listed version whose map is missing, or names another version, counts as unfinished.
  if (LoadVersionMap(map, &complete, nullptr) && VersionOf(complete) == fields.version) return 0;
  return 1;
}

int32_t CleanPreDownloadFolders(LauncherContext& context) {
  std::vector<std::string>& names = context.worker.preDownload.versions;
  const std::string& installed = context.worker.localGameVersion;
  // An empty list returns 0 before the installed version is checked.
  if (names.empty()) return 0;
  if (installed.empty()) return -1;
  if (!IsGameVersion(installed)) return -2;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!IsGameVersion(name)) continue;
    // The comparison uses no remote version; only names that come out newer, answering 1, keep
    // their folders.
    if (CompareGameVersions(name, installed, "") == 1) {
      kept.push_back(name);
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(PreDownloadReleaseFolder(context, name), ignored);
    }
  }
  names = kept;
  return static_cast<int32_t>(kept.size());
}

bool PreDownloadTempMapExists(const std::string& preDownloadFolder, const std::string& version) {
  return !version.empty() && FileExists(JoinPath(JoinPath(preDownloadFolder, version), kTempPreDownloadMapFile));
}

void PreDownloadDecision(Pipeline& pipeline) {
  const int32_t finished = PreDownloadFinished(pipeline);
  if (finished < 0) return ShowPreDownloadPage(pipeline, kPreDownloadPageNone, 0);
  if (finished == 0) return ShowPreDownloadPage(pipeline, kPreDownloadPageFinished, 0);
  PreDownloadFields& fields = pipeline.context().worker.preDownload;
  // A release the player asked for resumes at once, without computing its size.
  if (fields.requested) return pipeline.StartPreDownload(std::make_unique<PreDownloadState>(pipeline));
  VersionMap& update = pipeline.records()[kUpdatePreDownloadRecord];
  if (!DiffWithInstalledGame(pipeline, pipeline.records()[kRemotePreDownloadRecord], &update)) {
    return ShowPreDownloadPage(pipeline, kPreDownloadPageNone, 0);
  }
  if (update.empty()) return ShowPreDownloadPage(pipeline, kPreDownloadPageFinished, 0);
  const VersionMap* patches = PreDownloadPatches(pipeline);
  fields.size = 0;
  for (const auto& [path, entry] : update) {
    // The offered size adds up what would actually be fetched: a patch's size where the patch list
    // has one, else the whole file's.
    fields.size += ChooseFileToFetch(pipeline, Stage::kGame, path, entry, patches).wanted.size;
  }
  ShowPreDownloadPage(pipeline, kPreDownloadPageOffer, 0);
}

void ShowPreDownloadPage(Pipeline& pipeline, int32_t page, int32_t code) {
  LauncherContext& context = pipeline.context();
  PreDownloadFields& fields = context.worker.preDownload;
  // A page outside the known range, such as -1, keeps the stored page, but the code is still
  // stored and posted.
  if (page >= kPreDownloadPageNone && page <= kPreDownloadPageFinished) fields.page = page;
  fields.pageCode = code;
  // started is recomputed on every call from whether the release's temporary map exists.
  fields.started = PreDownloadTempMapExists(context.PreDownloadFolder(), fields.version);
  context.PostToMainWindow(kMsgPreDownloadStage, static_cast<uint64_t>(page), code);
}

}  // namespace vht
