/*
 * Runs the state a run rests in once it has not failed. On entry it resets the background chain,
 * derives the idle periods from the environment, and then either offers a launcher restart or
 * starts the game. MillisUntilNextTick gives the driver the shortest wait among the news refresh,
 * the full update check and the pre-download check, and Update acts on whichever is due. The
 * background chain is a series of memory requests whose current step is kept in checkStep_.
 * OnMemoryLoaded clears the step before a case starts the next request, so the chain has at most
 * one request in flight.
 */
#include "update/states/enter_game_state.h"

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "base/tick.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "context/run_overrides.h"
#include "context/window_messages.h"
#include "platform/machine_info.h"
#include "system/game_process.h"
#include "update/gate.h"
#include "update/installed_versions.h"
#include "update/pipeline.h"
#include "update/states/pre_download_releases.h"
#include "update/states/request_patch_state.h"
#include "update/version_records.h"

namespace vht {
namespace {

// Periods are in milliseconds. The defaults are 8 hours for the news refresh, 12 hours for the
// full check, and a 30-minute base for the pre-download check.
constexpr int64_t kMinute = 60000;
constexpr int64_t kDefaultRefresh = 8 * 60 * kMinute;
constexpr int64_t kDefaultUpdateCheck = 12 * 60 * kMinute;
constexpr int32_t kDefaultPreDownloadMinutes = 30;

// Background chain steps; each names the request in flight.
enum ChainStep : int32_t {
  kIdle = 0,
  kAskPreDownloadAddresses = 1,
  kAskGate = 2,
  kFetchCurrentMap = 3,
  kFetchNextMap = 4,
  kFetchNextPatchList = 5,
};

// An interval outside 1 to 99 minutes, including 0 or a negative value, falls back to its default.
bool IsUsableInterval(int32_t minutes) { return minutes >= 1 && minutes <= 99; }

}  // namespace

// For example, updateInterval 10 gives updateCheck 600000 and preDownloadCheck 10 * 60000 + 60000
// = 660000. updateInterval 0 gives 43200000 and 31 minutes, 1860000. The pre-download period is
// always one minute longer than the interval it is built from.
IdlePeriods IdlePeriods::From(int32_t refreshInterval, int32_t updateInterval) {
  IdlePeriods periods;
  periods.refresh = IsUsableInterval(refreshInterval) ? refreshInterval * kMinute : kDefaultRefresh;
  periods.updateCheck =
      IsUsableInterval(updateInterval) ? updateInterval * kMinute : kDefaultUpdateCheck;
  const int32_t minutes = IsUsableInterval(updateInterval) ? updateInterval : kDefaultPreDownloadMinutes;
  periods.preDownloadCheck = minutes * kMinute + kMinute;
  return periods;
}

EnterGameState::EnterGameState(Pipeline& pipeline)
    : State(pipeline, StateType::kEnterGame, Stage::kGame) {}

// The full check waits a whole period from entry, while the pre-download check is measured from
// tick 0.
void EnterGameState::Enter(State* /*previous*/) {
  Notify(kMsgRefreshStatus);
  result = 0;
  checkStep_ = kIdle;
  contentUrls_.clear();
  preDownloadUrls_.clear();
  const EnvironmentConfig& environment = pipeline().context().Environment();
  periods_ = IdlePeriods::From(environment.refreshInterval, environment.updateInterval);
  lastUpdateCheck_ = pipeline().NowMs();
  lastPreDownloadCheck_ = 0;
  // A shown restart question replaces the automatic game start for this entry.
  if (OfferLauncherRestart()) return;
  if (pipeline().context().worker.autoEnterGame) StartGame();
}

// A launcher update left work for the exit: the player may restart now. The question
// is asked once per update.
bool EnterGameState::OfferLauncherRestart() {
  RunFlags& flags = pipeline().flags();
  const bool waiting = flags.replaceLauncherOnExit || flags.cefUpdatePending || flags.fontUpdatePending;
  if (!waiting || !flags.launcherRestartPrompt) return false;
  flags.launcherRestartPrompt = false;
  Notify(kMsgShowMainWindow, 0, 0);
  const bool forced = pipeline().context().worker.remote.forceLauncherUpdate;
  MessagePrompt prompt{PromptText::Key("STRING_UPDATE_NOTICE"),
                       PromptText::Key("STRING_UPDATE_LAUNCHER"), {},
                       forced ? PromptText{} : PromptText::Key("STRING_CANCEL"),
                       PromptText::Key("STRING_CONFIRM")};
  // The answer may arrive away from the worker, so the callback only posts back through the
  // pipeline's poster. When the update is forced, the box has no cancel button and any answer
  // restarts.
  pipeline().context().AskPlayer(prompt, [poster = pipeline().Poster(), forced](int answer) {
    if (answer != 1 && !forced) return;
    poster.Post([](Pipeline& p) {
      // Without a way to restart now, the waiting work is done when the launcher exits.
      if (!p.hooks().restartLauncher) return;
      RunFlags& run = p.flags();
      const bool replace = run.replaceLauncherOnExit;
      run.replaceLauncherOnExit = false;  // the restart replaces; the exit must not again
      p.hooks().restartLauncher(replace);
    });
  });
  return true;
}

void EnterGameState::TellPlayer(const std::string& contentKey) {
  pipeline().context().AskPlayer({PromptText::Key("STRING_ERROR_NOTICE"), PromptText::Key(contentKey),
                                  {}, {}, PromptText::Key("STRING_CONFIRM")},
                                 [](int) {});
}

// The game map's digest becomes the game's first argument. Without a readable map, nothing is
// copied or started and the player gets an error box.
void EnterGameState::StartGame() {
  LauncherContext& context = pipeline().context();
  const std::string game = context.SettingsSnapshot().gamePath;
  std::string digest;
  if (!Md5OfFile(JoinPath(game, kGameMapFile), &digest, nullptr)) {
    return TellPlayer("STRING_ERROR_CHECK_GAME_FAILED");
  }
  context.UpdateDownloadLog([](DownloadLog& log) {
    log.downloadSize = log.downloadSpeed = log.downloadTime = 0;
  });
  const std::string gameSave = JoinPath(game, kSaveFolderName);
  CreateDirectoryTree(gameSave);
  // The gid and trans-to-game files are copied into the game's save folder only where the launcher
  // has them.
  for (const char* name : {kGidFile, kTransToGameFile}) {
    if (FileExists(context.SaveFile(name))) CopyFileOver(context.SaveFile(name), JoinPath(gameSave, name));
  }
  std::vector<int32_t> slots;
  system::CollectFreeGameSlots(&slots);  // returns the running instances, not the free slots
  if (slots.empty()) {
    return TellPlayer("STRING_ERROR_EXCEED_MAX_GAME_INSTANCE");
  }
  Notify(kMsgHideToTray);
  system::GameLaunch launch;
  launch.gamePath = game;
  launch.firstArgument = digest;
  launch.localGameVersion = context.worker.localGameVersion;
  if (Overrides().platformSet) launch.platformWord = Overrides().platform;
  // The game starts in the first entry of the collected list.
  launch.slot = slots.front();
  launch.windowsRunner = context.Environment().windowsRunner;
  system::GameStartResult started = system::StartGame(launch);
  // Every start is reported, also one the system refused.
  net::LauncherEvent event;
  event.printInfo = "rungame";
  event.step = "pre_install";
  pipeline().downloads().Reports().ReportLauncher(event, false);
  if (started.code < 0) {
    // The launcher window comes back with the reason the game did not start.
    Notify(kMsgShowMainWindow, 0, 0);
    pipeline().context().AskPlayer({PromptText::Key("STRING_ERROR_NOTICE"), PromptText::Literal(started.text),
                                    {}, {}, PromptText::Key("STRING_CONFIRM")},
                                   [](int) {});
    return;
  }
  // firstInstall is cleared and saved only after a start that did not return a negative code.
  if (context.DownloadLogSnapshot().firstInstall) {
    context.UpdateDownloadLog([](DownloadLog& log) { log.firstInstall = false; });
    context.SaveDownloadLog();
  }
}

// left() never goes below 0. For example, with a 480-minute refresh period and 300 minutes since
// the last refresh, the result is 180 minutes.
int64_t EnterGameState::MillisUntilNextTick() const {
  const int64_t now = pipeline().NowMs();
  auto left = [now](int64_t since, int64_t period) {
    return std::max<int64_t>(period - TickDelta(since, now), 0);
  };
  int64_t wait = left(pipeline().flags().lastContentRefresh, periods_.refresh);
  // While a chain request is in flight, only the refresh timer counts.
  if (checkStep_ != kIdle) return wait;  // the answer wakes the driver
  // Queued outbox reports make the next tick due at once.
  if (pipeline().downloads().Outbox().HasQueued()) return 0;
  wait = std::min(wait, left(lastUpdateCheck_, periods_.updateCheck));
  // The pre-download timer counts only with an installed version, which matches the guard in
  // Update.
  if (!pipeline().context().worker.localGameVersion.empty()) {
    wait = std::min(wait, left(lastPreDownloadCheck_, periods_.preDownloadCheck));
  }
  return wait;
}

void EnterGameState::Update() {
  const int64_t now = pipeline().NowMs();
  RunFlags& flags = pipeline().flags();
  // The news refresh runs even while a chain request is in flight.
  if (TickDelta(flags.lastContentRefresh, now) >= periods_.refresh) {
    flags.lastContentRefresh = now;
    Notify(kMsgRefreshContent);
  }
  // A request in flight also holds back the outbox and both checks until its answer.
  if (checkStep_ != kIdle) return;
  pipeline().downloads().Outbox().SendNext();
  // The full check takes precedence over the pre-download check. Returning here leaves the
  // pre-download check to a later tick.
  if (TickDelta(lastUpdateCheck_, now) >= periods_.updateCheck) {
    lastUpdateCheck_ = now;
    return pipeline().RestartUpdateInBackground();
  }
  if (TickDelta(lastPreDownloadCheck_, now) < periods_.preDownloadCheck) return;
  if (pipeline().context().worker.localGameVersion.empty()) return;
  // The timestamp moves only when the chain actually starts.
  lastPreDownloadCheck_ = now;
  CheckNextReleaseNow();
}

void EnterGameState::CheckNextReleaseNow() {
  if (checkStep_ != kIdle || pipeline().context().worker.localGameVersion.empty()) return;
  StartBackgroundChain();
}

// The chain learns the addresses of the next release and the server's current version;
// each answer arrives inside its request and starts the next one.
void EnterGameState::StartBackgroundChain() {
  // The step is set before asking, because the answer arrives inside AskGate. An idle step would
  // make OnMemoryLoaded drop it.
  checkStep_ = kAskPreDownloadAddresses;
  AskGate(BuildPreDownloadPath(platform::PcId()));
}

void EnterGameState::RequestGateAddresses() {
  checkStep_ = kAskGate;
  AskGate(GateUrlsPath());
}

void EnterGameState::OnMemoryLoaded(int32_t code, const std::string& /*url*/,
                                    std::string_view data, const std::string& /*message*/) {
  // The step is copied and cleared first, so the request a case starts can set its own step while
  // its answer arrives inside the call.
  const int32_t step = checkStep_;
  checkStep_ = kIdle;
  switch (step) {
    case kAskPreDownloadAddresses: {
      std::string error;
      // A failed request is parsed as an empty object rather than its error body, and the gate is
      // asked in either case.
      ParsePreDownloadAnswer(code < 0 ? std::string_view("{}") : data, &preDownloadUrls_, &error);
      return RequestGateAddresses();
    }
    case kAskGate: {
      std::string error;
      // The last argument tells the parser whether the pre-download answer left preDownloadUrls_
      // empty. A failed or unparsable gate answer ends the chain.
      if (code < 0 || !ParseDlcAddresses(data, &contentUrls_, &preDownloadUrls_, &error,
                                         preDownloadUrls_.empty())) {
        return;
      }
      return RequestFromRelease(contentUrls_, kFetchCurrentMap, kGameMapFile);
    }
    case kFetchCurrentMap:
      // The next release is looked for only after the current remote version has been accepted.
      if (code >= 0 && TakeCurrentRemoteVersion(data)) LookForNextRelease();
      return;
    case kFetchNextMap:
      if (code >= 0) TakeNextReleaseMap(data);
      return;
    case kFetchNextPatchList: {
      VersionMap& patches = pipeline().records()[kPreDownloadPatchRecord];
      // A failed or unparsable patch list leaves the record empty, so PreDownloadPatches returns
      // null and sizes count whole files.
      if (code < 0 || !ParseVersionMap(std::string(data), &patches, nullptr)) patches.clear();
      return PreDownloadDecision(pipeline());
    }
    default:
      return;
  }
}

// The chain's content requests walk the addresses the gate named for that release; the
// main chain's and a running pre-download's addresses stay as they are.
void EnterGameState::RequestFromRelease(const std::vector<std::string>& fromGate, int32_t step,
                                        const std::string& path) {
  net::DownloadManager& downloads = pipeline().downloads();
  // The step is set before the request for the same reason as in StartBackgroundChain.
  checkStep_ = step;
  downloads.DownloadMemory(downloads.ContentUrlsFor(fromGate), path, "", pipeline().MemoryRoute(),
                           static_cast<int32_t>(GetType()));
}

// Unless a pre-download runs or the player paused it: old release folders go, and the
// next release's map is fetched when the gate named its addresses.
void EnterGameState::LookForNextRelease() {
  LauncherContext& context = pipeline().context();
  if (pipeline().preDownload() != nullptr || context.worker.preDownload.paused) return;
  // With release folders listed, a result of 0 or below shows the empty page, and the chain still
  // goes on to look for the next release.
  if (!context.worker.preDownload.versions.empty() && CleanPreDownloadFolders(context) <= 0) {
    ShowPreDownloadPage(pipeline(), kPreDownloadPageNone, 0);
  }
  if (preDownloadUrls_.empty()) return ShowPreDownloadPage(pipeline(), kPreDownloadPageNone, 0);
  RequestFromRelease(preDownloadUrls_, kFetchNextMap, kGameMapFile);
}

void EnterGameState::TakeNextReleaseMap(std::string_view body) {
  VersionMap& release = pipeline().records()[kRemotePreDownloadRecord];
  release.clear();
  ParseVersionMap(std::string(body), &release, nullptr);
  // The version is stored in the pre-download fields even when it is not newer than the installed
  // game.
  const std::string version = VersionOf(release);
  if (version.empty()) return;
  PipelineFields& fields = pipeline().context().worker;
  fields.preDownload.version = version;
  // Any comparison result other than 1 means the release is not newer, so the empty page is shown.
  if (CompareGameVersions(version, fields.localGameVersion, fields.remoteGameVersion) != 1) {
    return ShowPreDownloadPage(pipeline(), kPreDownloadPageNone, 0);
  }
  // Without patches enabled, the decision is taken now without fetching a patch list.
  if (fields.remote.patchOption <= 0) return PreDownloadDecision(pipeline());
  RequestFromRelease(preDownloadUrls_, kFetchNextPatchList, BuildPatchPath(pipeline(), Stage::kGame, kPatchListFile));
}

// The game button offers an update as soon as the server has a newer release. False
// when the map names no version, or one that is not a version text.
bool EnterGameState::TakeCurrentRemoteVersion(std::string_view body) {
  // The remote version is read from root.version.md5 and must pass IsVersionText; any other shape
  // of the map is refused with false.
  Json::Value root;
  if (!ParseJson(body, &root) || !root.isObject() || !root.isMember("version")) return false;
  const Json::Value& version = root["version"];
  std::string remote;
  if (version.isObject()) TakeString(version, "md5", &remote);
  if (!IsVersionText(remote)) return false;
  PipelineFields& fields = pipeline().context().worker;
  fields.remoteGameVersion = remote;
  if (GameUpdateAvailable(fields)) Notify(kMsgRefreshGameButton);
  return true;
}

}  // namespace vht
