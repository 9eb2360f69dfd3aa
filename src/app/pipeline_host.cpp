/*
 * Runs the pipeline's set-up and tear-down on the worker thread itself, through the worker's start
 * and stop callbacks. It keeps the run flags the pipeline leaves behind, so the exit work can
 * happen after the worker is gone.
 */
#include "app/pipeline_host.h"

#include "base/thread_registry.h"
#include "system/fonts/builtin_fonts.h"
#include "update/self_replacement.h"

namespace vht {

PipelineHost::PipelineHost(LauncherContext& context, PipelineHooks hooks)
    : context_(context),
      hooks_(std::move(hooks)),
      transferObserver_(context),
      worker_(kWorkerThread, [this] { StartOnWorker(); }, [this] { StopOnWorker(); }) {}

PipelineHost::~PipelineHost() { Stop(); }

bool PipelineHost::Start(bool held) {
  // Written before the worker starts, so StartOnWorker reads it without a lock.
  held_ = held;
  context_.exitRequested = false;
  ConnectSettingsToTransfers(context_, downloads_);
  return worker_.Start();
}

void PipelineHost::StartOnWorker() {
  downloads_.Init(MakeNetEnvironment(context_, transferObserver_));
  pipeline_ = std::make_unique<Pipeline>(context_, downloads_, hooks_);
  poster_ = pipeline_->Poster();
  pipeline_->Start(held_);
}

void PipelineHost::Stop() {
  // Returns at once when the worker is not running, so the destructor does nothing after an
  // explicit Stop.
  if (!worker_.IsRunning()) return;
  context_.SaveDownloadLog();
  // Work that holds the worker — a transfer, hashing, a patch — stops at its next check.
  context_.exitRequested = true;
  downloads_.StopRunning();
  worker_.Stop();
  context_.SetSettingsListener(nullptr);
}

void PipelineHost::StopOnWorker() {
  downloads_.Shutdown();
  // Copied before the pipeline is destroyed; FinishExit reads this copy after the worker has
  // ended.
  exitWork_ = pipeline_->flags();
  pipeline_.reset();
}

void PipelineHost::FinishExit() {
  if (!exitWork_.replaceLauncherOnExit && !exitWork_.cefUpdatePending &&
      !exitWork_.fontUpdatePending) {
    return;
  }
  if (exitWork_.fontUpdatePending) system::RemoveBuiltinFonts();
  LaunchReplacer(context_.BaseFolder(), "", exitWork_.replaceLauncherOnExit);
}

}  // namespace vht
