#include "update/states/apply_update_state.h"

#include "base/file_util.h"
#include "base/md5.h"
#include "base/tick.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "patch/memory_patch_applier.h"
#include "patch/streaming_patch_applier.h"
#include "system/update_lists.h"
#include "update/game_folder_copy.h"
#include "update/installed_versions.h"
#include "update/launcher_files.h"
#include "update/pipeline.h"
#include "update/version_records.h"

namespace vht {
namespace {

constexpr int64_t kSliceMs = 999;       // a slice ends once more than this has passed
constexpr int kInMemoryFailure = 10000;  // the in-memory applier's failures, as reported

// The file's digest, or empty when it does not read.
std::string DigestOf(const std::string& path) {
  std::string digest;
  return Md5OfFile(path, &digest, nullptr) ? digest : std::string();
}

bool IsDigest(const std::string& digest, const std::string& md5) { return !md5.empty() && digest == md5; }

}  // namespace

ApplyUpdateState::ApplyUpdateState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kApplyUpdate, stage) {}


const VersionMap& ApplyUpdateState::UpdateRecord() const {
  return pipeline().records()[IsGame() ? kUpdateGameRecord : kUpdateLauncherRecord];
}

const VersionMap& ApplyUpdateState::PatchRecord() const {
  return pipeline().records()[IsGame() ? kGamePatchRecord : kLauncherPatchRecord];
}

// The folder is taken once: a game folder the player picks meanwhile is the next
// pass's, never half of this one's.
void ApplyUpdateState::Enter(State* /*previous*/) {
  LauncherContext& context = pipeline().context();
  context.exitRequested = false;
  result = 0;
  folder_ = IsGame() ? context.SettingsSnapshot().gamePath : context.BaseFolder();
  LoadVersionMap(JoinPath(Folder(), IsGame() ? kGameMapFile : kLauncherMapFile), &installed_, nullptr);
  toApply_.clear();
  for (const auto& [path, entry] : UpdateRecord()) {
    // The game's folder never takes a launcher.
    if (!IsGame() || path != kLauncherExecutable) toApply_.push_back(path);
  }
  total_ = toApply_.size();
  failures_.clear();
  signed_.Load(context.Environment(), AcceptedRecordPath(context, GetStage()));
  if (IsGame()) EnterGame();
}

void ApplyUpdateState::Update() {
  if (result != 0) return;
  if (!toApply_.empty()) ApplySlice();
  if (refetching_ != 0) return ResumeHeldTransfers();
  if (!toApply_.empty()) return;
  if (IsGame()) {
    FinishGame();
  } else {
    FinishLauncher();
  }
}

int64_t ApplyUpdateState::MillisUntilNextTick() const {
  return result == 0 && (!toApply_.empty() || refetching_ == 0) ? 0 : kNever;
}

void ApplyUpdateState::ApplySlice() {
  const int64_t start = pipeline().NowMs();
  while (!toApply_.empty() && TickDelta(start, pipeline().NowMs()) <= kSliceMs) {
    const std::string path = toApply_.front();
    toApply_.erase(toApply_.begin());
    if (ApplyFile(path) != FileResult::kPlaced) continue;
    applied_.push_back(path);
    if (!IsGame()) continue;
    applyList_.fileList.push_back(path);
    const int64_t done = 100 - static_cast<int64_t>(toApply_.size() * 100 / std::max<size_t>(total_, 1));
    Notify(kMsgCheckProgress, 0, done);
  }
  if (!IsGame()) return;
  WriteApplyList(JoinPath(pipeline().context().UpdateFolder(), kApplyListFile), applyList_);
  RemovePatchFiles(applyList_.fileList);
}

// One file into its folder, or into the launcher's waiting lists. The file in place is
// read once: its digest says whether it is new already and whether a patch may start
// from it.
ApplyUpdateState::FileResult ApplyUpdateState::ApplyFile(const std::string& path) {
  const std::string source = JoinPath(pipeline().context().UpdateFolder(), path);
  const std::string target = JoinPath(Folder(), path);
  const std::string& md5 = UpdateRecord().at(path).md5;
  const std::string inPlace = DigestOf(target);
  if (IsDigest(inPlace, md5)) {
    // In place already (an apply cut short after its move): what waits in the update
    // folder for it is of no use.
    if (FileExists(source)) RemoveFile(source);
    return CopyToAlias(path, target, md5) ? FileResult::kPlaced : FileResult::kFailed;
  }
  if (!MakeSource(path, source, md5, inPlace)) {
    if (wholeFiles_.count(path) != 0) {
      failures_.push_back(path);
      return FileResult::kFailed;
    }
    RefetchWhole(path);
    return FileResult::kRefetching;
  }
  if (TrustVerdict verdict = signed_.CheckFile(path, source); !verdict.ok()) {
    RemoveFile(source);
    refusal_ = verdict;
    failures_.push_back(path);
    return FileResult::kFailed;
  }
  return Place(path, source, target);
}

bool ApplyUpdateState::MakeSource(const std::string& path, const std::string& source, const std::string& md5,
                                  const std::string& inPlace) {
  if (FileHasMd5(source, md5)) return true;
  if (!MayPatch(path)) return false;
  const std::string old = OldFileOf(path);
  auto installed = installed_.find(path);
  const std::string oldDigest = old == JoinPath(Folder(), path) ? inPlace : DigestOf(old);
  if (installed == installed_.end() || !IsDigest(oldDigest, installed->second.md5)) return false;
  const int code = ApplyPatch(old, source, source + pipeline().flags().patchExtension);
  return code == 0 && FileHasMd5(source, md5);
}

bool ApplyUpdateState::MayPatch(const std::string& path) const {
  return pipeline().context().worker.remote.patchOption > 0 && PatchRecord().count(path) != 0 &&
         wholeFiles_.count(path) == 0;
}

std::string ApplyUpdateState::OldFileOf(const std::string& path) const {
  const auto& renames = pipeline().context().Startup().fileRenames;
  const auto alias = IsGame() ? renames.find(path) : renames.end();
  return JoinPath(Folder(), alias != renames.end() ? alias->second : path);
}

ApplyUpdateState::FileResult ApplyUpdateState::Place(const std::string& path, const std::string& source,
                                                     const std::string& target) {
  switch (IsGame() ? LauncherFileKind::kOrdinary : KindOfLauncherFile(path)) {
    case LauncherFileKind::kExecutable:
      executableWaits_ = true;
      return FileResult::kPlaced;
    case LauncherFileKind::kBrowserRuntime:
      runtime_.push_back(path);
      return FileResult::kPlaced;
    case LauncherFileKind::kFont:
      fonts_.push_back(path);
      return FileResult::kPlaced;
    case LauncherFileKind::kOrdinary:
      break;
  }
  CreateParentFolders(target);
  if (!MoveFileOver(source, target)) {
    failures_.push_back(path);
    return FileResult::kFailed;
  }
  if (!IsGame() && path == kResourcePackFile) pipeline().context().resourcesChanged = 1;
  return CopyToAlias(path, target, UpdateRecord().at(path).md5) ? FileResult::kPlaced : FileResult::kFailed;
}

// A game file the game also reads under a second name gets its copy there.
bool ApplyUpdateState::CopyToAlias(const std::string& path, const std::string& target, const std::string& md5) {
  const std::string alias = OldFileOf(path);
  if (alias == target || FileHasMd5(alias, md5)) return true;
  if (CopyIntoGameFolder(target, alias, pipeline().context().UpdateFolder())) return true;
  failures_.push_back(path);
  return false;
}

// The apply step shows no pause button: a pause that reached the download manager after
// the download step (the player's click on its way) must not hold a refetch back. The
// driver ticks after every posted task, the pause's included.
void ApplyUpdateState::ResumeHeldTransfers() {
  if (pipeline().transfers().IsPaused()) pipeline().downloads().TogglePause();
}

// The file comes whole and joins the job's figures.
void ApplyUpdateState::RefetchWhole(const std::string& path) {
  const VersionEntry& entry = UpdateRecord().at(path);
  net::TransferEngine& transfers = pipeline().transfers();
  wholeFiles_.insert(path);
  ++refetching_;
  transfers.ExtendJob(entry.size);
  transfers.DownloadFile({pipeline().contentUrls(), path, JoinPath(pipeline().context().UpdateFolder(), path), entry.md5, entry.size,
                          static_cast<int32_t>(GetType()), pipeline().FileRoute(), pipeline().SpeedRoute()});
}

void ApplyUpdateState::OnFileDownloaded(int32_t code, const std::string& remotePath,
                                        const std::string& /*message*/) {
  --refetching_;
  if (code < 0) {
    failures_.push_back(remotePath + "(" + std::to_string(code) + ")");
  } else {
    toApply_.push_back(remotePath);
  }
}

void ApplyUpdateState::RemovePatchFiles(const std::vector<std::string>& paths) const {
  const VersionMap& patches = PatchRecord();
  for (const std::string& path : paths) {
    const std::string patch = JoinPath(pipeline().context().UpdateFolder(), path + pipeline().flags().patchExtension);
    if (patches.count(path) != 0 && FileExists(patch)) RemoveFile(patch);
  }
}

void ApplyUpdateState::SetApplyFailure() {
  if (refusal_.ok()) return SetFailure(0, "Apply Failed", FailureList());
  SetFailure(refusal_.code, refusal_.text, refusal_.detail);
}

std::string ApplyUpdateState::FailureList() const {
  std::string detail = " ";
  for (const std::string& failure : failures_) detail += failure + " ";
  return detail;
}

int ApplyUpdateState::ApplyPatch(const std::string& oldFile, const std::string& newFile,
                                 const std::string& patchFile) const {
  LauncherContext& context = pipeline().context();
  if (context.worker.remote.patchOption == 1) {
    return patch::ApplyPatchInMemory(oldFile, newFile, patchFile).code == 0 ? 0 : kInMemoryFailure;
  }
  patch::StreamingApplyResult applied = patch::ApplyPatchStreaming(
      oldFile, newFile, patchFile, [&context] { return context.exitRequested.load(); });
  if (applied.code == patch::kStreamingOk) return 0;
  return applied.status != 0 ? applied.status : applied.code;
}

// --- Game stage ---

// The apply list says which apply this is before the first file moves, so that a run
// cut short at any point leaves it for the next check.
void ApplyUpdateState::EnterGame() {
  Notify(kMsgRefreshStatus);
  LauncherContext& context = pipeline().context();
  const std::string listPath = JoinPath(context.UpdateFolder(), kApplyListFile);
  const std::string game = Folder();
  const PipelineFields& fields = context.worker;
  if (!ReadApplyList(listPath, &applyList_) ||
      !applyList_.Describes(game, fields.localGameVersion, fields.remoteGameVersion)) {
    applyList_ = {fields.remoteGameVersion, {}, game, fields.localGameVersion};
  }
  WriteApplyList(listPath, applyList_);
  Notify(kMsgCheckProgress, 0, 0);
}

WriteTarget ApplyUpdateState::FailureTarget() const {
  const VersionMap& update = UpdateRecord();
  WriteTarget target{Folder(), 0};
  for (const std::string& path : failures_) {
    if (auto it = update.find(path); it != update.end()) target.bytesNeeded += it->second.size;
  }
  return target;
}

void ApplyUpdateState::FinishGame() {
  if (!failures_.empty()) {
    SetApplyFailure();
    return Finish(Outcome::kFailed);
  }
  LauncherContext& context = pipeline().context();
  const std::string game = Folder();
  // A rename: a run cut short leaves either map whole and no copy half made. The apply
  // list stays until the map names the release, so a failure here is one.
  if (!MoveFileOver(JoinPath(game, kTempGameMapFile), JoinPath(game, kGameMapFile))) {
    SetFailure(0, "Apply Failed", std::string(" ") + kGameMapFile + " ");
    return Finish(Outcome::kFailed);
  }
  RemoveFile(JoinPath(context.UpdateFolder(), kApplyListFile));
  ReloadGameVersion(context);
  pipeline().downloads().ReportTransferSummary("23", "apply_update_game_success", false);
  result = 1;
  Finish(Outcome::kSucceeded);
}

// --- Launcher stage ---

// The waiting lists are this apply's alone: what an earlier run left waiting is either
// waiting again or no longer wanted. The map is promoted only when nothing waits; a
// launcher-stage failure stays silent.
void ApplyUpdateState::FinishLauncher() {
  LauncherContext& context = pipeline().context();
  RunFlags& flags = pipeline().flags();
  WriteWaitingList(system::kBrowserRuntimeListFile, runtime_);
  WriteWaitingList(system::kFontListFile, fonts_);
  const std::string waitingLauncher = JoinPath(context.UpdateFolder(), kLauncherExecutable);
  if (!executableWaits_ && FileExists(waitingLauncher)) RemoveFile(waitingLauncher);
  // A launcher already waiting (this run's earlier check, or a run before it) is not
  // offered again at every check.
  if (executableWaits_ && !flags.replaceLauncherOnExit) flags.launcherRestartPrompt = true;
  flags.replaceLauncherOnExit = executableWaits_;
  flags.cefUpdatePending = !runtime_.empty();
  flags.fontUpdatePending = !fonts_.empty();
  RemovePatchFiles(applied_);
  if (!failures_.empty()) {
    SetApplyFailure();
  } else {
    if (!executableWaits_ && runtime_.empty() && fonts_.empty() &&
        MoveFileOver(JoinPath(context.BaseFolder(), kTempLauncherMapFile),
                     JoinPath(context.BaseFolder(), kLauncherMapFile))) {
      ReloadLauncherVersion(context);
    }
    result = 1;
  }
  if (context.resourcesChanged != 0) return Finish(Outcome::kRefreshResources);
  Finish(result > 0 ? Outcome::kSucceeded : Outcome::kFailed);
}

void ApplyUpdateState::WriteWaitingList(const char* listFile, const std::vector<std::string>& names) const {
  const std::string path = JoinPath(pipeline().context().UpdateFolder(), listFile);
  if (!names.empty()) {
    system::WriteUpdateList(path, names);
  } else if (FileExists(path)) {
    RemoveFile(path);
  }
}

void ApplyUpdateState::Exit(State* /*next*/) {
  total_ = 0;
  toApply_.clear();
}

}  // namespace vht
