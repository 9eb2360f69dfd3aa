#include "update_run.h"

#include "base/thread_registry.h"
#include "context/window_messages.h"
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
  if (spot.type == StateType::kException) {
    spot.errorLine = ErrorDetailLine(state->errorCode, state->errorText, state->errorDetail);
  }
  return spot;
}

}  // namespace

UpdateRun::UpdateRun(LauncherContext& context, WorkerLoop& loop, ProgressLine& progress,
                     bool play, int64_t restSeconds)
    : context_(context),
      loop_(loop),
      progress_(progress),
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
    case kMsgCheckProgress:
    case kMsgDownloadSpeed:
    case kMsgDownloadProgress:
      // The stage the windows would show now.
      progress_.SetStage(StageLabel(context_.Pipeline()->current));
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
      if (spot.type == StateType::kEnterGame) StartGameStage();
      return;
    case Phase::kGameStage:
      if (spot.type == StateType::kEnterGame || spot.type == StateType::kException) {
        GameStageEnded(spot);
      }
      return;
    case Phase::kResting:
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
  if (restSeconds_ <= 0) return Finish(0, {});
  phase_ = Phase::kResting;
  progress_.PrintAbove("vhtctl update: resting in the idle state for " +
                       std::to_string(restSeconds_) + " s\n");
  PostDelayedTask(kUiThread, [this] { Finish(0, {}); }, restSeconds_ * 1000000);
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
