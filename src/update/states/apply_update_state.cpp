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
#include "update/pipeline.h"
#include "update/version_records.h"

namespace vht {
namespace {

constexpr int64_t kSliceMs = 999;       // a slice ends once more than this has passed
constexpr int kInMemoryFailure = 10000;  // the in-memory applier's failures, as reported

bool HasDigest(const std::string& path, const std::string& md5) {
  std::string digest;
  return !md5.empty() && Md5OfFile(path, &digest, nullptr) && digest == md5;
}

bool IsBrowserRuntimeFile(const std::string& path) { return path.rfind("cef", 0) == 0; }

// ".ttf" found first at the very end of the path.
bool IsFontFile(const std::string& path) {
  const size_t at = path.find(".ttf");
  return at != std::string::npos && at + 4 == path.size();
}

}  // namespace

ApplyUpdateState::ApplyUpdateState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kApplyUpdate, stage) {}

void ApplyUpdateState::Enter(State* /*previous*/) {
  pipeline().context().exitRequested = false;
  if (IsGame()) return EnterGame();
  ApplyLauncher();
}

bool ApplyUpdateState::UsesPatches(const VersionMap& patches) const {
  return pipeline().context().worker.remote.patchOption > 0 && !patches.empty();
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

void ApplyUpdateState::EnterGame() {
  Notify(kMsgRefreshStatus);
  result = 0;
  const std::string listPath = JoinPath(pipeline().context().UpdateFolder(), kApplyListFile);
  const std::string& remoteVersion = pipeline().context().worker.remoteGameVersion;
  if (ReadApplyList(listPath, &applyList_) && applyList_.version != remoteVersion) {
    applyList_.fileList.clear();
  }
  applyList_.version = remoteVersion;
  toApply_.clear();
  for (const auto& [path, entry] : pipeline().records()[kUpdateGameRecord]) {
    if (path != kLauncherExecutable) toApply_.push_back(path);
  }
  total_ = toApply_.size();
  failures_.clear();
  Notify(kMsgCheckProgress, 0, 0);
}

void ApplyUpdateState::Update() {
  if (!IsGame()) {
    if (result == 0) return;
    if (pipeline().context().resourcesChanged != 0) return Finish(Outcome::kRefreshResources);
    return Finish(result > 0 ? Outcome::kSucceeded : Outcome::kFailed);
  }
  if (result != 0) return;
  if (!toApply_.empty()) ApplyGameSlice();
  if (toApply_.empty() && refetching_ == 0) FinishGame();
}

int64_t ApplyUpdateState::MillisUntilNextTick() const {
  if (!IsGame()) return result != 0 ? 0 : kNever;
  return result == 0 && (!toApply_.empty() || refetching_ == 0) ? 0 : kNever;
}

void ApplyUpdateState::ApplyGameSlice() {
  const int64_t start = pipeline().NowMs();
  while (!toApply_.empty() && TickDelta(start, pipeline().NowMs()) <= kSliceMs) {
    const std::string path = toApply_.front();
    toApply_.erase(toApply_.begin());
    if (!ApplyGameFile(path)) continue;
    applyList_.fileList.push_back(path);
    const int64_t done = 100 - static_cast<int64_t>(toApply_.size() * 100 / std::max<size_t>(total_, 1));
    Notify(kMsgCheckProgress, 0, done);
  }
  LauncherContext& context = pipeline().context();
  WriteApplyList(JoinPath(context.UpdateFolder(), kApplyListFile), applyList_);
  const VersionMap& patches = pipeline().records()[kGamePatchRecord];
  if (!UsesPatches(patches)) return;
  for (const std::string& path : applyList_.fileList) {
    if (patches.count(path) != 0) {
      RemoveFile(JoinPath(context.UpdateFolder(), path + pipeline().flags().patchExtension));
    }
  }
}

// One file into the game folder. Nothing reaches it unless its digest is the update
// record's: a patch applied to the wrong old file (say, after a crash between its move
// and the apply list's write) is caught here and the file is fetched whole instead.
bool ApplyUpdateState::ApplyGameFile(const std::string& path) {
  LauncherContext& context = pipeline().context();
  const std::string game = context.SettingsSnapshot().gamePath;
  const std::string source = JoinPath(context.UpdateFolder(), path);
  const std::string target = JoinPath(game, path);
  const std::string& md5 = pipeline().records()[kUpdateGameRecord][path].md5;
  const auto alias = context.Startup().fileRenames.find(path);
  const bool aliased = alias != context.Startup().fileRenames.end();
  CreateParentFolders(target);

  const VersionMap& patches = pipeline().records()[kGamePatchRecord];
  const bool patched = UsesPatches(patches) && patches.count(path) != 0 &&
                       std::find(wholeFiles_.begin(), wholeFiles_.end(), path) == wholeFiles_.end();
  bool installed = false;
  if (patched) {
    const std::string old = aliased ? JoinPath(game, alias->second) : target;
    const int code = ApplyPatch(old, source, source + pipeline().flags().patchExtension);
    installed = code != 0 && HasDigest(target, md5);
    if (code != 0 && !installed) {
      failures_.push_back(path + "(" + std::to_string(code) + ")");
      return false;
    }
  }
  if (!installed && !HasDigest(source, md5)) {
    if (HasDigest(target, md5)) {
      // The file was in place already; what the patch made of it is of no use.
      RemoveFile(source);
      installed = true;
    } else if (patched) {
      RefetchWhole(path);
      return false;
    } else {
      failures_.push_back(path);
      return false;
    }
  }
  if (!installed && !MoveFileOver(source, target)) {
    failures_.push_back(path);
    return false;
  }
  if (aliased && !CopyIntoGameFolder(target, JoinPath(game, alias->second), context.UpdateFolder())) {
    failures_.push_back(path);
    return false;
  }
  return true;
}

void ApplyUpdateState::RefetchWhole(const std::string& path) {
  const VersionEntry& entry = pipeline().records()[kUpdateGameRecord][path];
  wholeFiles_.push_back(path);
  ++refetching_;
  pipeline().downloads().SetActiveBaseUrls(pipeline().downloads().ContentBaseUrls());
  pipeline().downloads().DownloadFile({path, JoinPath(pipeline().context().UpdateFolder(), path),
                                       entry.md5, entry.size, static_cast<int32_t>(GetType()),
                                       pipeline().FileRoute(), pipeline().SpeedRoute()});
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

void ApplyUpdateState::FinishGame() {
  if (!failures_.empty()) {
    std::string detail = " ";
    for (const std::string& failure : failures_) detail += failure + " ";
    SetFailure(0, "Apply Failed", detail);
    return Finish(Outcome::kFailed);
  }
  LauncherContext& context = pipeline().context();
  const std::string game = context.SettingsSnapshot().gamePath;
  // A rename: a run cut short leaves either map whole and no copy half made.
  if (MoveFileOver(JoinPath(game, kTempGameMapFile), JoinPath(game, kGameMapFile))) {
    RemoveFile(JoinPath(context.UpdateFolder(), kApplyListFile));
    ReloadGameVersion(context);
  }
  pipeline().downloads().ReportTransferSummary("23", "apply_update_game_success", false);
  result = 1;
  Finish(Outcome::kSucceeded);
}

// --- Launcher stage: all at once ---

void ApplyUpdateState::ApplyLauncher() {
  RunFlags& flags = pipeline().flags();
  flags.replaceLauncherOnExit = flags.cefUpdatePending = flags.fontUpdatePending = false;
  const std::string updateFolder = pipeline().context().UpdateFolder();
  RemoveFile(JoinPath(updateFolder, system::kBrowserRuntimeListFile));
  RemoveFile(JoinPath(updateFolder, system::kFontListFile));
  std::vector<std::string> runtime;
  std::vector<std::string> fonts;
  std::vector<std::string> patchFiles;
  std::string errors;
  for (const auto& [path, entry] : pipeline().records()[kUpdateLauncherRecord]) {
    ApplyLauncherFile(path, &runtime, &fonts, &patchFiles, &errors);
  }
  if (!errors.empty()) return SetFailure(0, "Apply Failed", errors);
  PromoteLauncherMap(runtime, fonts, patchFiles);
  result = 1;
}

// The files the running launcher uses stay in the update folder for the exit.
bool ApplyUpdateState::ApplyLauncherFile(const std::string& path, std::vector<std::string>* runtime,
                                         std::vector<std::string>* fonts,
                                         std::vector<std::string>* patchFiles, std::string* errors) {
  LauncherContext& context = pipeline().context();
  RunFlags& flags = pipeline().flags();
  const std::string source = JoinPath(context.UpdateFolder(), path);
  const std::string target = JoinPath(context.BaseFolder(), path);
  CreateParentFolders(target);
  if (UsesPatches(pipeline().records()[kLauncherPatchRecord]) &&
      pipeline().records()[kLauncherPatchRecord].count(path) != 0) {
    const std::string patchFile = source + flags.patchExtension;
    if (int code = ApplyPatch(target, source, patchFile); code != 0) {
      *errors += " " + path + "(" + std::to_string(code) + ")";
      return false;
    }
    patchFiles->push_back(patchFile);
  }
  if (path == kLauncherExecutable) {
    flags.replaceLauncherOnExit = flags.launcherRestartPrompt = true;
  } else if (IsBrowserRuntimeFile(path)) {
    runtime->push_back(path);
    flags.cefUpdatePending = true;
  } else if (IsFontFile(path)) {
    fonts->push_back(path);
    flags.fontUpdatePending = true;
  } else if (CopyFileOver(source, target)) {
    RemoveFile(source);
    if (path == kResourcePackFile) context.resourcesChanged = 1;
  } else {
    *errors += " " + path;
    return false;
  }
  return true;
}

void ApplyUpdateState::PromoteLauncherMap(const std::vector<std::string>& runtime,
                                          const std::vector<std::string>& fonts,
                                          const std::vector<std::string>& patchFiles) {
  LauncherContext& context = pipeline().context();
  if (MoveFileOver(JoinPath(context.BaseFolder(), kTempLauncherMapFile),
                   JoinPath(context.BaseFolder(), kLauncherMapFile))) {
    ReloadLauncherVersion(context);
  }
  const std::string updateFolder = context.UpdateFolder();
  if (!runtime.empty()) system::WriteUpdateList(JoinPath(updateFolder, system::kBrowserRuntimeListFile), runtime);
  if (!fonts.empty()) system::WriteUpdateList(JoinPath(updateFolder, system::kFontListFile), fonts);
  for (const std::string& file : patchFiles) RemoveFile(file);
}

void ApplyUpdateState::Exit(State* /*next*/) {
  total_ = 0;
  toApply_.clear();
}

}  // namespace vht
