#include "update/states/prepare_state.h"

#include <set>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "update/apply_list.h"
#include "update/folder_hasher.h"
#include "update/game_folder_copy.h"
#include "update/gate.h"
#include "update/launcher_files.h"
#include "update/pipeline.h"
#include "update/release_guard.h"
#include "update/version_map_tools.h"
#include "update/version_records.h"

namespace vht {
namespace {

// Answers up to this length are shown in the error box; longer ones go to a file.
constexpr size_t kShownAnswerBytes = 128;
constexpr char kSavedAnswerNotice[] =
    "The information has been saved to file:exception/response.txt";
constexpr int kHashingShare = 90;  // percent of the check bar the hashing fills

}  // namespace

PrepareState::PrepareState(Pipeline& pipeline, Stage stage)
    : State(pipeline, StateType::kPrepare, stage) {}

void PrepareState::Enter(State* /*previous*/) {
  pipeline().StopPreDownloadForUpdate();
  Notify(kMsgRefreshStatus);
  pipeline().context().gameWindows.Refresh();
  hashQueue_.clear();
  if (IsGame()) {
    PrepareGameSide();
  } else {
    PrepareLauncherSide();
  }
  result = 0;
  AskGate(GateUrlsPath());
}

namespace {

// Every path either map names, plus the files a launcher always has.
std::vector<std::string> PathsOfMaps(std::vector<std::string> paths, const VersionMap& a, const VersionMap& b) {
  std::set<std::string> all(paths.begin(), paths.end());
  for (const VersionMap* map : {&a, &b}) {
    for (const auto& [path, entry] : *map) {
      if (path != kVersionKey) all.insert(path);
    }
  }
  return {all.begin(), all.end()};
}

// The files an interrupted game apply may have touched: those its list names, and the
// ones the fetched map wants changed (a file moved in the slice the list did not record).
std::vector<std::string> TouchedByApply(const ApplyList& list, const VersionMap& installed, const VersionMap& fetched) {
  std::set<std::string> touched(list.fileList.begin(), list.fileList.end());
  for (const auto& [path, entry] : fetched) {
    auto it = installed.find(path);
    if (path != kVersionKey && (it == installed.end() || it->second.md5 != entry.md5)) touched.insert(path);
  }
  return {touched.begin(), touched.end()};
}

}  // namespace

void PrepareState::PrepareLauncherSide() {
  LauncherContext& context = pipeline().context();
  CreateDirectoryTree(context.UpdateFolder());
  CreateDirectoryTree(context.ExceptionFolder());
  localRecord_ = kLocalLauncherRecord;
  context.resourcesChanged = 0;
  hashBase_ = context.BaseFolder();
  for (const char* file : {kLauncherMapFile, kTempLauncherMapFile, kLauncherExecutable, kResourcePackFile}) {
    RemoveLeftoverTemporaries(JoinPath(hashBase_, file));
  }
  VersionMap& local = pipeline().records()[localRecord_];
  VersionMap fetched;
  const bool mapRead = LoadVersionMap(JoinPath(hashBase_, kLauncherMapFile), &local, nullptr);
  if (mapRead && !LoadVersionMap(JoinPath(hashBase_, kTempLauncherMapFile), &fetched, nullptr)) {
    hashQueue_ = {kLauncherExecutable};  // the running executable is always looked at
  } else {
    // No map, or an update of the launcher that did not finish: the map vouches for nothing.
    QueueForHashing(PathsOfMaps(LauncherFiles(hashBase_), local, fetched));
    local.clear();
  }
  RestorePendingLauncherWork(hashBase_, &pipeline().flags());
}

// A file the game reads under a second name gets its copy there when it is missing, or,
// after an interrupted apply (which may have placed the file but not its copy), when
// the copy differs.
void PrepareState::RestoreAliasCopies(bool afterInterruptedApply) {
  LauncherContext& context = pipeline().context();
  const std::string game = context.SettingsSnapshot().gamePath;
  for (const auto& [serverName, localName] : context.Startup().fileRenames) {
    const std::string server = JoinPath(game, serverName);
    const std::string local = JoinPath(game, localName);
    RemoveLeftoverTemporaries(local);
    if (!FileExists(server)) continue;
    std::string digest;
    const bool current = FileExists(local) && (!afterInterruptedApply ||
                                               (Md5OfFile(server, &digest, nullptr) && FileHasMd5(local, digest)));
    if (!current) CopyIntoGameFolder(server, local, context.UpdateFolder());
  }
}

void PrepareState::PrepareGameSide() {
  LauncherContext& context = pipeline().context();
  const std::string game = context.SettingsSnapshot().gamePath;
  ApplyList applying;
  const bool interrupted = ReadApplyList(JoinPath(context.UpdateFolder(), kApplyListFile), &applying);
  RestoreAliasCopies(interrupted);
  for (const char* map : {kGameMapFile, kTempGameMapFile}) RemoveLeftoverTemporaries(JoinPath(game, map));
  localRecord_ = kLocalGameRecord;
  hashBase_ = game;
  VersionMap& local = pipeline().records()[localRecord_];
  local.clear();
  if (!LoadVersionMap(JoinPath(game, kGameMapFile), &local, nullptr)) {
    hashQueue_ = GameFiles(game);
  } else if (interrupted) {
    VersionMap fetched;
    LoadVersionMap(JoinPath(game, kTempGameMapFile), &fetched, nullptr);
    QueueForHashing(TouchedByApply(applying, local, fetched));
  }
  remoteMapFromGate_ = false;
}

void PrepareState::QueueForHashing(std::vector<std::string> paths) {
  VersionMap& local = pipeline().records()[localRecord_];
  for (const std::string& path : paths) local.erase(path);
  hashQueue_ = std::move(paths);
}

void PrepareState::Update() {
  HashQueuedFiles();
  if (result >= 1) {
    Finish(remoteMapFromGate_ ? Outcome::kRemoteMapKnown : Outcome::kSucceeded);
  } else {
    Finish(Outcome::kFailed);
  }
}

// Every queued file is hashed in this one tick, on every core; the check bar moves
// while it runs.
void PrepareState::HashQueuedFiles() {
  if (hashQueue_.empty()) return;
  HashOptions options;
  options.stop = &pipeline().context().exitRequested;  // the launcher is closing
  options.onProgress = [this](const HashProgress& progress) {
    Notify(kMsgCheckProgress, 0, static_cast<int64_t>(progress.Fraction() * kHashingShare));
  };
  HashFiles(hashBase_, hashQueue_, &pipeline().records()[localRecord_], options);
  hashQueue_.clear();
}

void PrepareState::OnMemoryLoaded(int32_t code, const std::string& url, std::string_view data,
                                  const std::string& message) {
  result = -1;
  if (IsGame()) {
    TakeGameAnswer(code, url, data, message);
  } else {
    TakeLauncherAnswer(code, data);
  }
}

// A launcher-stage failure is silent: nothing but the result is recorded.
void PrepareState::TakeLauncherAnswer(int32_t code, std::string_view body) {
  if (code < 0) return;
  LauncherContext& context = pipeline().context();
  LauncherGateAnswer answer = ReadLauncherGateAnswer(body, &context.worker.remote);
  if (answer.hasTransToGame) WriteJsonFile(context.SaveFile(kTransToGameFile), answer.transToGame);
  if (!answer.usable) return;
  pipeline().SetContentUrls(answer.contentUrls);
  result = 1;
}

void PrepareState::TakeGameAnswer(int32_t code, const std::string& url, std::string_view body,
                                  const std::string& message) {
  if (code < 0) return SetFailure(code, "Request Failed:" + message, url);
  Json::Value root;
  std::string error;
  if (!ParseJson(body, &root, &error)) return SetAnswerFailure("Parse Failed:" + error, body);
  if (!root.isObject() || !root.isMember("DlcAddr")) return SetAnswerFailure("Invalid DlcAddr", body);
  pipeline().SetContentUrls(AddressesOf(root["DlcAddr"]));
  const Json::Value& cdn = root["CDN"];
  VersionMap& remote = pipeline().records()[kRemoteGameRecord];
  // A map in the gate's answer comes without its signed record: with signed releases
  // the map is fetched beside the record instead.
  if (cdn.isString() && !SignedReleasesOn(pipeline().context().Environment()) &&
      ParseVersionMap(cdn.asString(), &remote, nullptr)) {
    const std::string game = pipeline().context().SettingsSnapshot().gamePath;
    CreateDirectoryTree(game);
    WriteFileAtomic(JoinPath(game, kTempGameMapFile), cdn.asString());
    // The remote version is known now as it would be from a fetched map: the apply
    // list and the idle state compare against it.
    pipeline().context().worker.remoteGameVersion = VersionOf(remote);
    remoteMapFromGate_ = true;
  }
  result = 1;
}

// A long answer goes to exception/response.txt instead of the box.
void PrepareState::SetAnswerFailure(const std::string& text, std::string_view body) {
  std::string detail(body);
  if (body.size() > kShownAnswerBytes) {
    const std::string folder = pipeline().context().ExceptionFolder();
    CreateDirectoryTree(folder);
    WriteFileAtomic(JoinPath(folder, "response.txt"), body);
    detail = kSavedAnswerNotice;
  }
  SetFailure(0, text, detail);
}

}  // namespace vht
