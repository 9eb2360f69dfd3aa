#include "update_run.h"

#include "base/human_format.h"
#include "base/thread_registry.h"
#include "context/pre_download_view.h"
#include "context/window_messages.h"
#include "platform/disk_space.h"
#include "update/pipeline.h"

namespace vht::vhtctl {
namespace {

std::string StateName(int32_t type) {
  switch (static_cast<StateType>(type)) {
    case StateType::kPrepare: return "check";
    case StateType::kRequestRemote: return "map";
    case StateType::kCheckVersion: return "compare";
    case StateType::kRequestPatch: return "patch list";
    case StateType::kDownloadFiles: return "download";
    case StateType::kApplyUpdate: return "apply";
    case StateType::kEnterGame: return "idle";
    case StateType::kException: return "error";
    default: return "start";
  }
}

// "game download"; the idle and the exception state belong to no stage of their own.
std::string StageLabel(const StateSummary& state) {
  const auto type = static_cast<StateType>(state.type);
  if (!state.exists || type == StateType::kEnterGame || type == StateType::kException) {
    return StateName(state.type);
  }
  return std::string(state.isGame ? "game " : "launcher ") + StateName(state.type);
}

PipelineSpot SpotOf(const Pipeline& pipeline) {
  PipelineSpot spot;
  const State* state = pipeline.current();
  if (state == nullptr) return spot;
  spot.type = state->GetType();
  spot.refusal = pipeline.context().worker.refusal;
  if (spot.type == StateType::kException) {
    spot.errorLine = state->ErrorLine();
  }
  return spot;
}

PreDownloadSpot PreDownloadSpotOf(const Pipeline& pipeline) {
  PreDownloadSpot spot;
  spot.fields = pipeline.context().worker.preDownload;
  const State* state = pipeline.preDownload();
  if (state == nullptr) return spot;
  spot.running = true;
  spot.step = state->Step();
  spot.errorLine = state->ErrorLine();
  return spot;
}

}  // namespace

UpdateRun::UpdateRun(LauncherContext& context, WorkerLoop& loop, ProgressLine& progress, RunGoal goal,
                     bool play, int64_t restSeconds)
    : context_(context),
      loop_(loop),
      progress_(progress),
      goal_(goal),
      play_(play),
      restSeconds_(restSeconds),
      host_(context, Hooks()) {}

PipelineHooks UpdateRun::Hooks() {
  PipelineHooks hooks;
  hooks.restartLauncher = [this](bool replaceLauncher) { OnLauncherRestartWanted(replaceLauncher); };
  return hooks;
}

bool UpdateRun::Start() {
  context_.SetMainWindow([this](uint32_t message, uint64_t wParam, int64_t lParam) {
    OnWindowMessage(message, wParam, lParam);
  });
  return host_.Start();
}

void UpdateRun::Stop() {
  progress_.End();
  host_.Stop();
  host_.FinishExit();
  context_.SetMainWindow(nullptr);
}

// Worker thread. The launcher restarts itself when the player agrees; vhtctl is not the
// launcher, so the new one waits for the exit as when the player declines, and the
// flag the pipeline cleared for a restart that does not happen here is set again.
void UpdateRun::OnLauncherRestartWanted(bool replaceLauncher) {
  if (replaceLauncher) {
    host_.Poster().Post([](Pipeline& pipeline) { pipeline.flags().replaceLauncherOnExit = true; });
  }
  PostTask(kUiThread, [this] {
    progress_.PrintAbove("vhtctl update: a new launcher is waiting; it takes the launcher's "
                         "place when vhtctl exits\n");
  });
}

void UpdateRun::OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  switch (message) {
    case kMsgRefreshStatus:
      return LookWhereThePipelineIs();
    case kMsgPreDownloadStage:
      if (phase_ == Phase::kPreDownloading) LookAtPreDownload();
      return;
    case kMsgCheckProgress:
    case kMsgDownloadSpeed:
    case kMsgDownloadProgress:
      // The stage the windows would show now.
      progress_.SetStage(phase_ == Phase::kPreDownloading ? "pre-download"
                                                           : StageLabel(context_.Pipeline()->current));
      progress_.OnMessage(message, wParam, lParam);
      return progress_.Draw(false);
    default:
      return;
  }
}

// A state sends 2126 as it enters, before its switch is complete, and a box sends it as
// it closes, before its answer reaches the worker. So the look goes through the
// worker's queue, behind everything posted to the worker so far, and only the answer
// to the latest look counts.
void UpdateRun::LookWhereThePipelineIs() {
  const uint64_t look = ++lastLook_;
  host_.Poster().Post([this, look](Pipeline& pipeline) {
    PostTask(kUiThread, [this, look, spot = SpotOf(pipeline)] { OnSpot(look, spot); });
  });
}

void UpdateRun::OnSpot(uint64_t look, const PipelineSpot& spot) {
  if (look != lastLook_) return;
  switch (phase_) {
    case Phase::kLauncherStage:
      if (spot.type != StateType::kEnterGame) return;
      return goal_ == RunGoal::kPreDownload ? LookForNextRelease() : StartGameStage();
    case Phase::kGameStage:
      if (spot.type == StateType::kEnterGame || spot.type == StateType::kException) {
        GameStageEnded(spot);
      }
      return;
    case Phase::kPreDownloading:
      // A box that closes sends 2126 and so takes the place of the pre-download's own
      // look; the pre-download is looked at again, else a failed one would never end.
      return LookAtPreDownload();
    case Phase::kResting:
    case Phase::kLookingForRelease:
    case Phase::kDone:
      return;
  }
}

// As the game button does; every look from now on sees the game stage's states, since
// it queues behind this restart.
void UpdateRun::StartGameStage() {
  phase_ = Phase::kGameStage;
  host_.Poster().Post([play = play_](Pipeline& pipeline) { pipeline.RestartUpdate(play, true); });
}

void UpdateRun::GameStageEnded(const PipelineSpot& spot) {
  if (spot.type == StateType::kException) return Finish(kExitFailed, spot.errorLine);
  if (!spot.refusal.empty()) return Finish(kExitFailed, spot.refusal);
  if (restSeconds_ <= 0) return Finish(0, {});
  phase_ = Phase::kResting;
  progress_.PrintAbove("vhtctl update: resting in the idle state for " +
                       std::to_string(restSeconds_) + " s\n");
  PostDelayedTask(kUiThread, [this] { Finish(0, {}); }, restSeconds_ * 1000000);
}

// The idle check runs once, now; its answer is complete when the call returns.
void UpdateRun::LookForNextRelease() {
  phase_ = Phase::kLookingForRelease;
  host_.Poster().Post([this](Pipeline& pipeline) {
    pipeline.LookForNextReleaseNow();
    PostTask(kUiThread, [this, spot = PreDownloadSpotOf(pipeline)] { OnOffer(spot); });
  });
}

void UpdateRun::OnOffer(const PreDownloadSpot& spot) {
  if (phase_ != Phase::kLookingForRelease) return;
  const PreDownloadFields& offer = spot.fields;
  // A pre-download the player had asked for resumed by itself.
  if (spot.running) {
    phase_ = Phase::kPreDownloading;
    return LookAtPreDownload();
  }
  if (offer.page == kPreDownloadPageFinished) return Finish(0, "version " + offer.version + " is pre-downloaded");
  if (offer.page != kPreDownloadPageOffer) return Finish(0, "no next release to pre-download");
  // As the panel's button: an unfinished pre-download continues without the dialog.
  if (offer.started) return StartPreDownload(false);
  AskToPreDownload(offer);
}

// The confirmation dialog: the size to fetch and the free space where it goes.
void UpdateRun::AskToPreDownload(const PreDownloadFields& offer) {
  const int64_t free = platform::FreeDiskSpace(context_.UpdateFolder());
  const std::string sizes = "version " + offer.version + ": " + FormatSizeText(offer.size) +
                            (free >= 0 ? ", " + FormatSizeText(free) + " free" : "");
  MessagePrompt dialog{PromptText::Key("STRING_PREDLC_WND_TITLE"), PromptText::Key("STRING_PREDLC_WND_INFO"),
                       PromptText::Literal(sizes), PromptText::Key("STRING_CANCEL"),
                       PromptText::Key("STRING_CONFIRM")};
  context_.AskPlayer(dialog, [this](int answer) {
    if (answer == 1) return StartPreDownload(true);
    Finish(0, "the pre-download was declined");
  });
}

void UpdateRun::StartPreDownload(bool confirmedInDialog) {
  host_.Poster().Post([this, confirmedInDialog](Pipeline& pipeline) {
    const bool started = pipeline.ConfirmPreDownload(confirmedInDialog);
    PostTask(kUiThread, [this, started] {
      if (!started) return Finish(kExitFailed, "the update is busy; the pre-download waits for it");
      phase_ = Phase::kPreDownloading;
      LookAtPreDownload();
    });
  });
}

// Every page change of the panel is a reason to look; as with the main chain, the look
// queues behind the worker's work and only the latest one counts.
void UpdateRun::LookAtPreDownload() {
  const uint64_t look = ++lastLook_;
  host_.Poster().Post([this, look](Pipeline& pipeline) {
    PostTask(kUiThread, [this, look, spot = PreDownloadSpotOf(pipeline)] { OnPreDownloadSpot(look, spot); });
  });
}

void UpdateRun::OnPreDownloadSpot(uint64_t look, const PreDownloadSpot& spot) {
  if (look != lastLook_ || phase_ != Phase::kPreDownloading) return;
  // A state resting at its first step shows its error box until the box is answered.
  if (spot.running && spot.step != 0) return;
  if (!spot.running && spot.fields.page == kPreDownloadPageFinished) {
    return Finish(0, "version " + spot.fields.version + " is pre-downloaded");
  }
  Finish(kExitFailed, "the pre-download of version " + spot.fields.version + " ended unfinished" +
                          (spot.errorLine.empty() ? "" : ": " + spot.errorLine));
}

void UpdateRun::Finish(int exitCode, std::string text) {
  PostTask(kUiThread, [this, exitCode, text = std::move(text)] {
    if (phase_ == Phase::kDone) return;
    phase_ = Phase::kDone;
    exitCode_ = exitCode;
    finalText_ = text;
    loop_.Quit();
  });
}

}  // namespace vht::vhtctl
