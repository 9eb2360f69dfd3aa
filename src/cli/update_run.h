// UpdateRun: one headless launcher run for vhtctl update and vhtctl predownload. It owns
// the pipeline host and follows the pipeline the way the main window does — woken by
// the main window's messages — and plays the player's part: once the launcher stage
// rests in the idle state it either starts the game stage as the game button does and
// ends the run when that comes to rest (idle: 0, exception: 1), or looks for the next
// release once and, when one is offered, confirms it as the pre-download panel does and
// ends the run when the pre-download ends (complete: 0, failed: 1). A stop signal ends
// it with 130, and the requested rest in the idle state ends an update.
// Made, run and destroyed on the UI thread, whose loop it runs until Finish(); the
// context, the loop and the progress line outlive it.
#pragma once

#include <cstdint>
#include <string>

#include "app/pipeline_host.h"
#include "base/worker_loop.h"
#include "command.h"
#include "context/launcher_context.h"
#include "progress_line.h"
#include "update/state.h"

namespace vht::vhtctl {

// What the run is for.
enum class RunGoal {
  kUpdateGame,   // the game stage, as the game button starts it
  kPreDownload,  // the next release, as the pre-download panel fetches it
};

// Where the pre-download is, read on the worker.
struct PreDownloadSpot {
  bool running = false;
  int32_t step = 0;
  PreDownloadFields fields;
  std::string errorLine;
};

// Where the main chain is, read on the worker.
struct PipelineSpot {
  StateType type = StateType::kNone;
  std::string errorLine;  // the error box's detail line in the exception state
  // The detail line of a signed-release refusal the pass told of; the chain then rests
  // in the idle state (and the installed game may have started).
  std::string refusal;
};

class UpdateRun {
 public:
  UpdateRun(LauncherContext& context, WorkerLoop& loop, ProgressLine& progress, RunGoal goal, bool play,
            int64_t restSeconds);
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // Becomes the main window and starts the worker; false when it could not start.
  bool Start();
  // Runs the UI loop until Finish().
  void RunUntilFinished() { loop_.Run(); }
  // Once, after the loop: stops the worker — resume records and the apply list stay —
  // and leaves the exit's work (a waiting launcher) to the replacer.
  void Stop();

  // Any thread: ends the UI loop with `exitCode`; `text` says why. Later calls are ignored.
  void Finish(int exitCode, std::string text);
  int exitCode() const { return exitCode_; }
  const std::string& finalText() const { return finalText_; }

 private:
  enum class Phase { kLauncherStage, kGameStage, kResting, kLookingForRelease, kPreDownloading, kDone };

  PipelineHooks Hooks();
  void OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  void OnLauncherRestartWanted(bool replaceLauncher);
  void LookWhereThePipelineIs();
  void OnSpot(uint64_t look, const PipelineSpot& spot);
  void StartGameStage();
  void GameStageEnded(const PipelineSpot& spot);
  void LookForNextRelease();
  void OnOffer(const PreDownloadSpot& spot);
  void AskToPreDownload(const PreDownloadFields& offer);
  void StartPreDownload(bool confirmedInDialog);
  void LookAtPreDownload();
  void OnPreDownloadSpot(uint64_t look, const PreDownloadSpot& spot);

  LauncherContext& context_;
  WorkerLoop& loop_;
  ProgressLine& progress_;
  RunGoal goal_;
  bool play_;
  int64_t restSeconds_;
  Phase phase_ = Phase::kLauncherStage;
  uint64_t lastLook_ = 0;
  int exitCode_ = 0;
  std::string finalText_;
  PipelineHost host_;  // last: its worker stops before the fields above go
};

}  // namespace vht::vhtctl
