/*
 * Drives the update chain on the worker thread. Tick updates the current and pre-download states,
 * pumps the transfers and moves finished states on through NextTransition. SetState exits the old
 * state before the new one enters, and each change publishes both states' summaries to the
 * context. Ticks are scheduled rather than polled: ScheduleTick keeps only the earliest due tick,
 * and ScheduleNextTick takes the soonest deadline the states ask for. Transfer callbacks and the
 * poster are bound to weak_, so results that arrive after the pipeline is gone are dropped.
 */
#include "update/pipeline.h"

#include <algorithm>
#include <chrono>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "base/tick.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "update/installed_versions.h"
#include "update/states/enter_game_state.h"
#include "update/states/pre_download_state.h"
#include "update/states/state_factory.h"
#include "update/transitions.h"

namespace vht {
namespace {

// A chain of states that end in their own Enter is followed this far in one call; a
// longer one would be a loop in the table.
constexpr int kMaxSwitchesPerPass = 32;

// Due times of scheduled ticks use this steady clock, not NowMs, so a test's hooked clock does not
// change when posted ticks fire.
int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// An empty chain, for instance after SetState(nullptr), publishes a default summary.
StateSummary SummaryOf(const State* state) {
  return state == nullptr ? StateSummary{} : SummaryOf(state->GetType(), state->IsGame(), state->Step());
}

// Switching to the same type in the same stage keeps the running state.
bool IsIgnoredSwitch(const State* current, const State* next) {
  // Two nulls compare equal as kNone, so SetState(nullptr) on an empty chain does nothing. An
  // ignored `next` is destroyed when SetState returns. Example: kPrepare in kLauncher followed by
  // kPrepare in kGame is a real switch, because the stages differ.
  StateType a = current ? current->GetType() : StateType::kNone;
  StateType b = next ? next->GetType() : StateType::kNone;
  if (a != b) return false;
  return current == nullptr || next == nullptr || current->GetStage() == next->GetStage();
}

}  // namespace

bool PipelinePoster::Post(std::function<void(Pipeline&)> task) const {
  // The weak token is tested on the worker, where the pipeline is destroyed, so a task queued
  // before destruction is dropped there. The tick afterwards lets the states react to what the
  // task changed.
  return vht::PostTask(kWorkerThread, [alive = alive_, pipeline = pipeline_, task = std::move(task)] {
    if (alive.expired()) return;
    task(*pipeline);
    pipeline->RequestTick();
  });
}

Pipeline::Pipeline(LauncherContext& context, net::DownloadManager& downloads, PipelineHooks hooks)
    : context_(context), downloads_(downloads), hooks_(std::move(hooks)) {}

Pipeline::~Pipeline() { Shutdown(); }

int64_t Pipeline::NowMs() const { return hooks_.nowMs ? hooks_.nowMs() : TickCount(); }

void Pipeline::Start(bool held) {
  held_ = held;
  flags_ = RunFlags{};
  context_.resourcesChanged = 0;
  context_.languageChanged = false;
  context_.worker = PipelineFields{};
  records_.Create();
  ReadPreDownloadFolders();
  ReloadLauncherVersion(context_);
  ReloadGameVersion(context_);
  // Set before any tick is scheduled, since ScheduleTick does nothing while not running.
  running_ = true;
  downloads_.Outbox().SetQueuedHook(BindWeak(weak_, [this] { RequestTick(); }));
  Publish();
  // When held, this does nothing and Release schedules the first tick.
  ScheduleTick(0);
}

void Pipeline::Release() {
  if (!held_) return;
  held_ = false;
  ScheduleTick(0);
}

void Pipeline::ReadPreDownloadFolders() {
  context_.worker.preDownload.versions = ListSubfolderNames(context_.PreDownloadFolder());
}

void Pipeline::Shutdown() {
  if (!running_) return;
  // Cleared first so that RequestTick calls made from the state's Exit schedule nothing;
  // invalidating tickFlag_ drops a tick already queued.
  running_ = false;
  tickFlag_.Invalidate();
  downloads_.Outbox().SetQueuedHook(nullptr);
  // current_ is empty while the state exits, so routed results that arrive meanwhile find no
  // state.
  std::unique_ptr<State> last = std::move(current_);
  if (last) last->Exit(nullptr);
  last.reset();
  StopPreDownload();
  records_.Erase();
  Publish();
}

void Pipeline::Tick() {
  if (!running_) return;
  // The first pass starts the launcher stage; Start only schedules it.
  if (!context_.worker.pipelineStarted) {
    context_.worker.pipelineStarted = true;
    SetState(MakeState(*this, StateType::kPrepare, Stage::kLauncher));
  }
  if (current_) current_->Update();
  AdvanceFinishedStates();
  if (preDownload_) preDownload_->Update();
  // A finished pre-download is only stopped; it has no transition row.
  if (preDownload_ && preDownload_->outcome() != Outcome::kPending) StopPreDownload();
  transfers().Pump();
  // A second pass after Pump, because the transfer results it delivers can finish the current
  // state within this same tick.
  AdvanceFinishedStates();
  Publish();
  ScheduleNextTick();
}

void Pipeline::SetState(std::unique_ptr<State> next) {
  if (IsIgnoredSwitch(current_.get(), next.get())) return;
  std::unique_ptr<State> previous = std::move(current_);
  // Exit sees the successor and Enter sees the predecessor, which is destroyed only after Enter.
  // This keeps `&finished`, passed to MakeState in SwitchAfter, alive while the new state is built
  // and entered.
  if (previous) previous->Exit(next.get());
  current_ = std::move(next);
  if (current_) current_->Enter(previous.get());
  previous.reset();
  Publish();
}

void Pipeline::AdvanceFinishedStates() {
  // States that finish inside their own Enter are chained here. After 32 switches the loop stops
  // and the next tick carries on from the still-finished state.
  for (int i = 0; i < kMaxSwitchesPerPass && current_ && current_->outcome() != Outcome::kPending; ++i) {
    SwitchAfter(*current_);
  }
}

void Pipeline::SwitchAfter(State& finished) {
  std::optional<Transition> next =
      NextTransition(finished.GetType(), finished.GetStage(), finished.outcome());
  if (!next) {
    // An outcome without a row (a state that restarted the chain itself) rests here.
    return SetState(nullptr);
  }
  // Without a refresh hook the transition goes straight on, even when its row asks for a refresh
  // first.
  if (!next->refreshResourcesFirst || !hooks_.refreshResources) {
    return SetState(MakeState(*this, next->next, next->stage, &finished, next->showDialog));
  }
  // The windows reload the skin archive first; the chain rests until they are done.
  SetState(nullptr);
  // The hook may call back on any thread, so the next state is made through the poster. This path
  // always makes kEnterGame at the row's stage and does not use the row's next type or showDialog.
  hooks_.refreshResources([poster = Poster(), stage = next->stage] {
    poster.Post([stage](Pipeline& p) { p.SetState(MakeState(p, StateType::kEnterGame, stage)); });
  });
}

void Pipeline::RestartUpdate(bool autoEnter, bool honourDisableAutoEnter) {
  context_.worker.refusal.clear();
  // Example: autoEnter true with disableAutoEnterGame set gives false only when
  // honourDisableAutoEnter is true.
  context_.worker.autoEnterGame =
      autoEnter && !(honourDisableAutoEnter && context_.Environment().disableAutoEnterGame);
  SetState(MakeState(*this, StateType::kPrepare, Stage::kGame));
}

void Pipeline::DownloadGameAfterSpaceQuestion() {
  context_.worker.errorShown = false;
  SetState(MakeState(*this, StateType::kDownloadFiles, Stage::kGame));
}

void Pipeline::RestartUpdateInBackground() {
  context_.worker.autoEnterGame = false;
  SetState(MakeState(*this, StateType::kPrepare, Stage::kLauncher));
}

void Pipeline::RepairGameFiles() {
  const std::string game = context_.SettingsSnapshot().gamePath;
  // Only the local names are deleted; together with the map they are refetched by the restarted
  // check, which does not auto-enter.
  for (const auto& [serverName, localName] : context_.Startup().fileRenames) {
    RemoveFile(JoinPath(game, localName));
  }
  RemoveFile(JoinPath(game, kGameMapFile));
  RestartUpdate(false, true);
}

void Pipeline::StartPreDownload(std::unique_ptr<State> state) {
  // An existing pre-download keeps running, and the passed state is destroyed unused.
  if (preDownload_ || !state) return;
  preDownload_ = std::move(state);
  preDownload_->Enter(nullptr);
  Publish();
}

void Pipeline::StopPreDownload() {
  if (!preDownload_) return;
  // Moved out before Exit so that pre-download routes find no state while it exits.
  std::unique_ptr<State> stopped = std::move(preDownload_);
  stopped->Exit(nullptr);
  stopped.reset();
  Publish();
}

void Pipeline::StopPreDownloadForUpdate() {
  // The type check guards the downcast; any other pre-download state is just stopped.
  if (preDownload_ && preDownload_->GetType() == StateType::kPreDownload) {
    static_cast<PreDownloadState&>(*preDownload_).StopForUpdate();
  }
  StopPreDownload();
}

bool Pipeline::IsUpdateBusyNow() const { return SummaryOf(current_.get()).holdsPreDownload; }

bool Pipeline::IsBusy() const { return SummaryOf(current_.get()).busy; }

bool Pipeline::ConfirmPreDownload(bool inDialog) {
  // Refused while the main chain holds the pre-download.
  if (IsUpdateBusyNow()) return false;
  context_.worker.preDownload.requested = true;
  if (inDialog) {
    net::LauncherEvent event;
    event.step = "pre_install";
    downloads_.Reports().ReportLauncher(event, false);
  }
  StartPreDownload(MakeState(*this, StateType::kPreDownload, Stage::kGame));
  return true;
}

bool Pipeline::TogglePreDownloadPause() {
  if (IsUpdateBusyNow()) return false;
  PreDownloadFields& fields = context_.worker.preDownload;
  // Only during the download step does the button pause or resume; the panel's flag then follows
  // the transfer engine's state after the toggle. Otherwise a new pre-download is started, which
  // StartPreDownload ignores when one already exists.
  if (preDownload_ && preDownload_->Step() == PreDownloadState::kDownload) {
    downloads_.TogglePause();
    fields.paused = transfers().IsPaused();
    return true;
  }
  fields.paused = false;
  fields.requested = true;
  StartPreDownload(MakeState(*this, StateType::kPreDownload, Stage::kGame));
  return true;
}

// A result for a request whose state has been replaced by another type is dropped, and
// so is every result that arrives after the pipeline is gone.
template <typename Fn>
auto Pipeline::RouteToCurrent(Fn deliver) {
  // The request id is the requesting state's type number. A memory load asked by kPrepare that
  // comes back after kDownloadFiles has taken over is dropped.
  return BindWeak(weak_, [this, deliver](int32_t id, auto&&... args) {
    State* state = current_.get();
    if (state && static_cast<int32_t>(state->GetType()) == id) deliver(*state, args...);
  });
}

template <typename Fn>
auto Pipeline::RouteToPreDownload(Fn deliver) {
  // Pre-download results ignore the id and go to whichever pre-download state exists.
  return BindWeak(weak_, [this, deliver](int32_t, auto&&... args) {
    if (State* state = preDownload_.get()) deliver(*state, args...);
  });
}

net::MemoryLoadedCallback Pipeline::MemoryRoute() {
  return RouteToCurrent([](State& s, int32_t code, const std::string& url,
                                            std::string_view data, const std::string& message) {
    s.OnMemoryLoaded(code, url, data, message);
  });
}

net::ProbeCallback Pipeline::ProbeRoute() {
  return RouteToCurrent([](State& s, int32_t code, const std::string& url,
                                            bool found, const std::string& message) {
    s.OnFileProbed(code, url, found, message);
  });
}

net::FileFinishedCallback Pipeline::FileRoute() {
  return RouteToCurrent([](State& s, int32_t code, const std::string& remotePath,
                                            const std::string& message) {
    s.OnFileDownloaded(code, remotePath, message);
  });
}

net::SpeedCallback Pipeline::SpeedRoute() {
  // Speed samples feed the transfer statistics only while kDownloadFiles is current.
  return RouteToCurrent([this](State& s, double bytesPerSecond) {
    if (s.GetType() == StateType::kDownloadFiles) transfers().AddSpeedSample(bytesPerSecond);
  });
}

net::MemoryLoadedCallback Pipeline::PreDownloadMemoryRoute() {
  return RouteToPreDownload([](State& s, int32_t code, const std::string& url,
                                      std::string_view data, const std::string& message) {
    s.OnMemoryLoaded(code, url, data, message);
  });
}

net::ProbeCallback Pipeline::PreDownloadProbeRoute() {
  return RouteToPreDownload([](State& s, int32_t code, const std::string& url, bool found,
                                      const std::string& message) {
    s.OnFileProbed(code, url, found, message);
  });
}

net::FileFinishedCallback Pipeline::PreDownloadFileRoute() {
  return RouteToPreDownload([](State& s, int32_t code, const std::string& remotePath,
                                      const std::string& message) {
    s.OnFileDownloaded(code, remotePath, message);
  });
}

net::SpeedCallback Pipeline::PreDownloadSpeedRoute() {
  return RouteToPreDownload([](State& s, double bytesPerSecond) {
    s.OnDownloadSpeed(bytesPerSecond);
  });
}

void Pipeline::ScheduleNextTick() {
  // kNever from every state and no active transfers leaves no tick scheduled until a post, a
  // transfer event or a state asks for one.
  int64_t wait = State::kNever;
  if (current_) wait = std::min(wait, current_->MillisUntilNextTick());
  if (preDownload_) wait = std::min(wait, preDownload_->MillisUntilNextTick());
  // While transfers run, the pump's own wait for data paces the ticks.
  if (transfers().HasWork() && !transfers().IsPaused()) wait = 0;
  if (wait != State::kNever) ScheduleTick(wait);
}

void Pipeline::ScheduleTick(int64_t delayMs) {
  if (!running_ || held_) return;
  const int64_t due = SteadyMs() + std::max<int64_t>(delayMs, 0);
  // Only the earliest request counts. With a tick due at 1000, a request due at 1500 is ignored
  // and one due at 800 replaces it.
  if (tickScheduled_ && scheduledDueMs_ <= due) return;
  tickFlag_.Invalidate();  // a later tick already queued is replaced by this one
  tickScheduled_ = true;
  scheduledDueMs_ = due;
  vht::PostDelayedTask(kWorkerThread,
                       BindWeak(tickFlag_,
                                [this] {
                                  // Cleared before Tick so that ScheduleNextTick inside it can
                                  // schedule again.
                                  tickScheduled_ = false;
                                  Tick();
                                }),
                       std::max<int64_t>(delayMs, 0) * 1000);
}

bool Pipeline::LookForNextReleaseNow() {
  // Only the kEnterGame state can look for a next release.
  if (!current_ || current_->GetType() != StateType::kEnterGame) return false;
  static_cast<EnterGameState&>(*current_).CheckNextReleaseNow();
  return true;
}

// While the pre-download fetches, the panel and the game read its figures; they stay
// as they were when it stops.
void Pipeline::NotePreDownloadProgress() {
  PreDownloadFields& fields = context_.worker.preDownload;
  const bool downloading = preDownload_ && preDownload_->Step() == PreDownloadState::kDownload;
  fields.transferPaused = downloading && transfers().IsPaused();
  if (!downloading) return;
  fields.totalBytes = transfers().TotalBytes();
  fields.doneBytes = transfers().DoneBytes();
  fields.bytesPerSecond = transfers().Stats().currentSpeed();
  const int64_t left = fields.totalBytes - fields.doneBytes;
  // Example: 1000 total, 400 done at 200 bytes per second gives 3 seconds. No speed, or more done
  // than total, gives 0.
  fields.secondsLeft = fields.bytesPerSecond > 0 && left >= 0 ? left / fields.bytesPerSecond : 0;
}

void Pipeline::Publish() {
  // Refreshes the pre-download figures first, so every publish carries current numbers.
  NotePreDownloadProgress();
  context_.PublishPipeline(SummaryOf(current_.get()), SummaryOf(preDownload_.get()));
}

}  // namespace vht
