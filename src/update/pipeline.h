// Pipeline: the update state machine's driver. It owns the current state and the
// pre-download state, the twelve version records and the flags a run shares; ticks the
// states on demand — after a posted task, a transfer event or the next deadline a state
// asks for, never as a fixed-period poll — switches them through the transition table,
// routes transfer results to them by state type, and publishes what the windows show
// into the context's pipeline view.
//
// Created, started, ticked and destroyed on the worker thread. Other threads reach it
// only through a PipelinePoster, which queues the work to the worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/once_callback.h"
#include "base/weak_binding.h"
#include "context/launcher_context.h"
#include "net/download_manager.h"
#include "update/content_tree.h"
#include "update/state.h"
#include "update/version_records.h"

namespace vht {

// What the pipeline needs from outside the core, filled by the app (or a test).
struct PipelineHooks {
  // Re-reads the skin archive and refreshes every window on the UI thread, then runs
  // `done` (on any thread). Without windows `done` runs at once.
  std::function<void(OnceClosure done)> refreshResources;
  // The player agreed to restart the launcher now: close the windows and start the
  // replacer (which relaunches), replacing the executable when `replaceLauncher`.
  // Without it the waiting work is done when the launcher exits.
  std::function<void(bool replaceLauncher)> restartLauncher;
  // Milliseconds on the wrapping tick counter; tests move time with their own clock.
  std::function<int64_t()> nowMs;
};

// Work the launcher stage leaves for the exit, and other flags of one launcher run.
struct RunFlags {
  bool replaceLauncherOnExit = false;
  bool launcherRestartPrompt = true;
  bool cefUpdatePending = false;
  bool fontUpdatePending = false;
  // Patch files end in ".patch" or ".qbdiff"; every probe of the game's executable
  // patch decides again.
  std::string patchExtension = kPatchExtension;
  int64_t lastContentRefresh = 0;  // not reset by a new idle state
};

class Pipeline;

// A handle other threads use to queue work to the pipeline. Copyable; made on the
// worker; work queued after the pipeline is gone is dropped on the worker.
class PipelinePoster {
 public:
  PipelinePoster() = default;
  // Runs `task` on the worker while the pipeline lives, then the pipeline ticks.
  // False when the worker is not running.
  bool Post(std::function<void(Pipeline&)> task) const;

 private:
  friend class Pipeline;
  PipelinePoster(std::weak_ptr<const void> alive, Pipeline* pipeline)
      : alive_(std::move(alive)), pipeline_(pipeline) {}
  std::weak_ptr<const void> alive_;
  Pipeline* pipeline_ = nullptr;
};

class Pipeline {
 public:
  Pipeline(LauncherContext& context, net::DownloadManager& downloads, PipelineHooks hooks = {});
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Creates the records, resets the run's flags, reads the installed versions and the
  // pre-download folders, and schedules the first tick, which starts the launcher stage.
  // A held pipeline ticks only once released: the windows hold it until their first
  // frame is painted, so that the start's hashing does not compete with that frame.
  void Start(bool held = false);
  void Release();
  // Ends and destroys both states and erases the records; nothing ticks afterwards.
  void Shutdown();

  // One pass: start the launcher stage on the first pass, tick the current and the
  // pre-download state, pump the transfers, switch finished states, publish.
  void Tick();
  // The only way the main chain changes (see the header of transitions.h for when a
  // switch is ignored). Destroys the replaced state.
  void SetState(std::unique_ptr<State> next);
  void RestartUpdate(bool autoEnter, bool honourDisableAutoEnter);
  // The player chose to go on although the disk looked too small: the game's download
  // starts.
  void DownloadGameAfterSpaceQuestion();
  void RestartUpdateInBackground();
  // Deletes the aliased copies and the game's map, so the next check hashes every file.
  void RepairGameFiles();
  // Makes `state` the pre-download state unless one exists.
  void StartPreDownload(std::unique_ptr<State> state);
  void StopPreDownload();
  // An update pass starts: a downloading pre-download stops for the next idle check to
  // resume, any other stage of it just ends.
  void StopPreDownloadForUpdate();

  // The pre-download panel's buttons (posted from the UI thread). Both are refused while
  // the main update is busy. Confirming the offer (`inDialog`: through the confirmation
  // dialog) starts the pre-download the player asked for; the download page's button
  // pauses or continues its transfers, or starts it again once it has stopped.
  bool ConfirmPreDownload(bool inDialog);
  bool TogglePreDownloadPause();
  // The published view's busy flag for the current state as it is now, which the view
  // may not show yet.
  bool IsBusy() const;
  // While the chain rests in the idle state: asks now whether a next release can be
  // pre-downloaded, as its timer would. False when the chain is elsewhere.
  bool LookForNextReleaseNow();

  // The handle for other threads (and for answers that come back on them).
  PipelinePoster Poster() const { return PipelinePoster(weak_.Token(), const_cast<Pipeline*>(this)); }

  // Transfer callbacks for the states. A main-chain result reaches the current state
  // only while its type equals the request id; a pre-download result reaches the
  // pre-download state whenever it exists.
  net::MemoryLoadedCallback MemoryRoute();
  net::ProbeCallback ProbeRoute();
  net::FileFinishedCallback FileRoute();
  net::SpeedCallback SpeedRoute();
  net::MemoryLoadedCallback PreDownloadMemoryRoute();
  net::ProbeCallback PreDownloadProbeRoute();
  net::FileFinishedCallback PreDownloadFileRoute();
  net::SpeedCallback PreDownloadSpeedRoute();

  // Asks for a tick as soon as the worker is free (a state gained work of its own).
  void RequestTick() { ScheduleTick(0); }

  // The current release's content addresses, as the last gate answer named them (the
  // configured "DlcURLs" take their place when there are any); the main chain's content
  // requests walk them.
  void SetContentUrls(const std::vector<std::string>& fromGate) { contentUrls_ = downloads_.ContentUrlsFor(fromGate); }
  const std::vector<std::string>& contentUrls() const { return contentUrls_; }

  LauncherContext& context() const { return context_; }
  net::DownloadManager& downloads() const { return downloads_; }
  net::TransferEngine& transfers() const { return downloads_.Transfers(); }
  VersionRecords& records() { return records_; }
  RunFlags& flags() { return flags_; }
  const PipelineHooks& hooks() const { return hooks_; }
  int64_t NowMs() const;
  State* current() const { return current_.get(); }
  State* preDownload() const { return preDownload_.get(); }

 private:
  void AdvanceFinishedStates();
  void SwitchAfter(State& finished);
  void ScheduleTick(int64_t delayMs);
  void ScheduleNextTick();
  void Publish();
  void NotePreDownloadProgress();
  void ReadPreDownloadFolders();
  bool IsUpdateBusyNow() const;
  template <typename Fn>
  auto RouteToCurrent(Fn deliver);
  template <typename Fn>
  auto RouteToPreDownload(Fn deliver);

  LauncherContext& context_;
  net::DownloadManager& downloads_;
  PipelineHooks hooks_;
  VersionRecords records_;
  RunFlags flags_;
  std::vector<std::string> contentUrls_;
  std::unique_ptr<State> current_;
  std::unique_ptr<State> preDownload_;
  bool running_ = false;
  bool held_ = false;
  bool tickScheduled_ = false;
  int64_t scheduledDueMs_ = 0;  // on the steady clock
  WeakFlag tickFlag_;           // drops a scheduled tick that an earlier one replaced
  WeakFlag weak_;
};

}  // namespace vht
