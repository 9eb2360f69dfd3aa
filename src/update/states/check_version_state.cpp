#include "update/states/check_version_state.h"

#include <algorithm>

#include "base/file_util.h"
#include "context/disk_space_checks.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "update/apply_list.h"
#include "update/installed_versions.h"
#include "update/pipeline.h"
#include "update/states/state_factory.h"
#include "update/version_records.h"

namespace vht {

bool WantsPatches(int32_t patchOption, const std::string& baseVersion) {
  return patchOption > 0 && !baseVersion.empty();
}

CheckVersionState::CheckVersionState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kCheckVersion, stage),
      updateRecord_(stage == Stage::kGame ? kUpdateGameRecord : kUpdateLauncherRecord),
      patchRecord_(stage == Stage::kGame ? kGamePatchRecord : kLauncherPatchRecord) {}

std::string CheckVersionState::TempMapPath() const {
  return IsGame() ? JoinPath(pipeline().context().SettingsSnapshot().gamePath, kTempGameMapFile)
                  : JoinPath(pipeline().context().BaseFolder(), kTempLauncherMapFile);
}

std::string CheckVersionState::MapPath() const {
  return IsGame() ? JoinPath(pipeline().context().SettingsSnapshot().gamePath, kGameMapFile)
                  : JoinPath(pipeline().context().BaseFolder(), kLauncherMapFile);
}

void CheckVersionState::Enter(State* /*previous*/) {
  Notify(kMsgRefreshStatus);
  VersionRecords& records = pipeline().records();
  VersionMap& local = records[IsGame() ? kLocalGameRecord : kLocalLauncherRecord];
  const VersionMap& remote = records[IsGame() ? kRemoteGameRecord : kRemoteLauncherRecord];
  deletions_.clear();
  DiffVersionMaps(local, remote, &records[updateRecord_], &deletions_);
  Notify(kMsgCheckProgress, 0, 100);
  result = 1;
}

void CheckVersionState::Update() {
  if (result == 0) return;
  if (IsGame()) {
    DropAppliedFiles();
  } else {
    DropRemovedResourcePack();
  }
  if (!pipeline().records()[updateRecord_].empty()) return DecideFetch();
  PromoteRemoteMap();
  if (pipeline().context().resourcesChanged != 0) {
    result = 0;
    return Finish(Outcome::kRefreshResources);
  }
  Finish(Outcome::kUpToDate);
}

// Files an interrupted apply of the same remote version put in place are not fetched
// again; a list of another version is stale.
void CheckVersionState::DropAppliedFiles() {
  const std::string path = JoinPath(pipeline().context().UpdateFolder(), kApplyListFile);
  ApplyList applied;
  if (!ReadApplyList(path, &applied)) return;
  if (applied.version != pipeline().context().worker.remoteGameVersion) {
    RemoveFile(path);
    return;
  }
  VersionMap& update = pipeline().records()[updateRecord_];
  for (const std::string& file : applied.fileList) update.erase(file);
}

// Of the files the server no longer lists, only the launcher's resource pack is deleted.
void CheckVersionState::DropRemovedResourcePack() {
  auto pack = std::find(deletions_.begin(), deletions_.end(), kResourcePackFile);
  if (pack == deletions_.end()) return;
  deletions_.erase(pack);
  const std::string file = JoinPath(pipeline().context().BaseFolder(), kResourcePackFile);
  if (FileExists(file) && RemoveFile(file)) pipeline().context().resourcesChanged = -1;
}

void CheckVersionState::DecideFetch() {
  const PipelineFields& fields = pipeline().context().worker;
  const std::string base = IsGame() ? fields.localGameVersion : fields.localLauncherVersion;
  pipeline().records()[patchRecord_].clear();
  const bool patches = WantsPatches(fields.remote.patchOption, base);
  if (IsGame()) {
    auto onContinue = [poster = pipeline().Poster(), patches](int answer) {
      if (answer != 1) return;
      poster.Post([patches](Pipeline& p) {
        p.context().worker.errorShown = false;
        p.SetState(MakeState(p, patches ? StateType::kRequestPatch : StateType::kDownloadFiles,
                             Stage::kGame));
      });
    };
    if (!CheckUpdateSpace(pipeline().context(), NeededBytes(), onContinue)) {
      return Finish(Outcome::kNoSpace);
    }
  }
  Finish(patches ? Outcome::kPatchesWanted : Outcome::kFilesWanted);
}

// Every file to fetch lands in the update folder, and the largest one is patched beside
// its installed copy.
int64_t CheckVersionState::NeededBytes() const {
  const std::string game = pipeline().context().SettingsSnapshot().gamePath;
  int64_t downloads = 0;
  int64_t largestPatch = 0;
  for (const auto& [path, entry] : pipeline().records()[updateRecord_]) {
    downloads += entry.size;
    const int64_t installed = std::max<int64_t>(FileSize(JoinPath(game, path)), 0);
    largestPatch = std::max(largestPatch, installed + entry.size);
  }
  return downloads + largestPatch;
}

// Nothing to fetch: the remote map describes what is installed.
void CheckVersionState::PromoteRemoteMap() {
  const std::string temp = TempMapPath();
  if (FileExists(temp)) MoveFileOver(temp, MapPath());
  if (IsGame()) {
    ReloadGameVersion(pipeline().context());
    RemoveFile(JoinPath(pipeline().context().UpdateFolder(), kApplyListFile));
  } else {
    ReloadLauncherVersion(pipeline().context());
  }
}

}  // namespace vht
