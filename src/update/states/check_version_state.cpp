/*
 * Compares the stage's installed and remote maps in `Enter`, which fills the update record and
 * `deletions_` and sets `result` to 1 so the next tick runs `Update`. `Update` then drops a
 * removed launcher resource pack, and either chooses how to fetch (patches, whole files, or no
 * space) or promotes the pending map when nothing differs. The stage picks the game or launcher
 * record names and map paths throughout.
 */
#include "update/states/check_version_state.h"

#include <algorithm>

#include "base/file_util.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "update/apply_list.h"
#include "update/installed_versions.h"
#include "update/launcher_files.h"
#include "update/pipeline.h"
#include "update/update_space.h"
#include "update/version_records.h"

namespace vht {

// Only a positive option with a known base version yields true; for example, option 1 with an
// empty installed version means whole files.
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
  // `deletions_` is cleared first so names from an earlier entry are not carried into this pass.
  DiffVersionMaps(local, remote, &records[updateRecord_], &deletions_);
  Notify(kMsgCheckProgress, 0, 100);
  // A nonzero `result` makes `MillisUntilNextTick` return 0, so `Update` runs on the next tick.
  result = 1;
}

void CheckVersionState::Update() {
  if (result == 0) return;
  if (!IsGame()) DropRemovedResourcePack();
  if (!pipeline().records()[updateRecord_].empty()) return DecideFetch();
  PromoteRemoteMap();
  if (pipeline().context().resourcesChanged != 0) {
    // With `result` back at 0, no further tick is asked for and `Update` returns at once.
    result = 0;
    return Finish(Outcome::kRefreshResources);
  }
  Finish(Outcome::kUpToDate);
}

// Of the files the server no longer lists, only the launcher's resource pack is deleted.
void CheckVersionState::DropRemovedResourcePack() {
  auto pack = std::find(deletions_.begin(), deletions_.end(), kResourcePackFile);
  if (pack == deletions_.end()) return;
  deletions_.erase(pack);
  const std::string file = JoinPath(pipeline().context().BaseFolder(), kResourcePackFile);
  // The nonzero value makes `Update` finish with `kRefreshResources` when nothing else is fetched.
  if (FileExists(file) && RemoveFile(file)) pipeline().context().resourcesChanged = -1;
}

// A patch update asks for room once its patch list says what it fetches.
void CheckVersionState::DecideFetch() {
  const PipelineFields& fields = pipeline().context().worker;
  const std::string base = IsGame() ? fields.localGameVersion : fields.localLauncherVersion;
  // Clearing it leaves no patch list from an earlier pass.
  pipeline().records()[patchRecord_].clear();
  const bool patches = WantsPatches(fields.remote.patchOption, base);
  // Only a game update of whole files checks disk room here; a patch update asks once its patch
  // list is known.
  if (IsGame() && !patches && !HasRoomForGameUpdate(pipeline(), nullptr)) return Finish(Outcome::kNoSpace);
  Finish(patches ? Outcome::kPatchesWanted : Outcome::kFilesWanted);
}

// Nothing to fetch: the remote map describes what is installed, and nothing of an
// earlier launcher update needs to wait for the exit any more.
void CheckVersionState::PromoteRemoteMap() {
  const std::string temp = TempMapPath();
  // Without a temporary map, the installed map stays as it is.
  if (FileExists(temp)) MoveFileOver(temp, MapPath());
  if (IsGame()) {
    ReloadGameVersion(pipeline().context());
    RemoveFile(JoinPath(pipeline().context().UpdateFolder(), kApplyListFile));
  } else {
    DropPendingLauncherWork(pipeline().context().BaseFolder(), &pipeline().flags());
    ReloadLauncherVersion(pipeline().context());
  }
}

}  // namespace vht
