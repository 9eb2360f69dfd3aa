// The driver of the update states: which switches it performs and which it ignores,
// where transfer results go, the shape of the transition table (a launcher-stage
// failure never reaches the player, a game-stage one always does), and that an idle
// pipeline asks for no tick.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "context/launcher_context.h"
#include "net/download_manager.h"
#include "support/temp_dir.h"
#include "update/pipeline.h"
#include "update/transitions.h"
#include "support/on_worker.h"

namespace vht {
namespace {

// Records what the driver does with it.
class RecordingState : public State {
 public:
  // Logs by name, as "type number" plus "G" or "L", each enter, exit, result and destruction the
  // driver causes.
  RecordingState(Pipeline& pipeline, StateType type, Stage stage, std::vector<std::string>* log)
      : State(pipeline, type, stage), log_(log) {}
  // Logging destruction shows when the driver drops a state, whether replaced or refused.
  ~RecordingState() override { log_->push_back(Name() + " destroyed"); }
  void Enter(State* previous) override {
    log_->push_back(Name() + " entered after " + (previous ? Name(previous) : "nothing"));
  }
  void Update() override {}
  void Exit(State* next) override {
    log_->push_back(Name() + " left for " + (next ? Name(next) : "nothing"));
  }
  void OnMemoryLoaded(int32_t code, const std::string&, std::string_view data,
                      const std::string&) override {
    log_->push_back(Name() + " got " + std::to_string(code) + ":" + std::string(data));
  }
  // Builds the state's name from its numeric type and its stage; kCheckVersion in the launcher
  // stage is "3L", for example.
  static std::string Name(const State* s) {
    return std::to_string(static_cast<int>(s->GetType())) + (s->IsGame() ? "G" : "L");
  }
  std::string Name() const { return Name(this); }

 private:
  std::vector<std::string>* log_;
};

class PipelineDriverTest : public testing::Test {
 protected:
  // Members are built in declaration order, so `dir` exists before the context uses its path and
  // `downloads` before the pipeline takes it.
  PipelineDriverTest() : context(dir.path(), dir.path()), pipeline(context, downloads) {}
  std::unique_ptr<State> Make(StateType type, Stage stage) {
    return std::make_unique<RecordingState>(pipeline, type, stage, &log);
  }
  std::vector<std::string> log;  // outlives the states, which write to it when destroyed
  test::TempDir dir;
  LauncherContext context;
  net::DownloadManager downloads;
  Pipeline pipeline;
};

TEST_F(PipelineDriverTest, SameTypeSwitchesOnlyAcrossStages) {
  pipeline.SetState(Make(StateType::kCheckVersion, Stage::kLauncher));
  pipeline.SetState(Make(StateType::kCheckVersion, Stage::kGame));
  pipeline.SetState(Make(StateType::kCheckVersion, Stage::kGame));  // ignored, dropped at once
  // On a switch the old state's Exit sees the new one and the new state's Enter sees the old one,
  // and the old state is destroyed only after that; the final "3G destroyed" is the ignored
  // duplicate, since the current 3G state is still alive.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "3L entered after nothing",
                     "3L left for 3G",
                     "3G entered after 3L",
                     "3L destroyed",
                     "3G destroyed",
                 }));
  EXPECT_EQ(pipeline.current()->GetStage(), Stage::kGame);
  // The context publishes a view of the current state, which must mirror the switch: type 3 in the
  // game stage.
  std::shared_ptr<const PipelineView> view = context.Pipeline();
  EXPECT_TRUE(view->current.exists);
  EXPECT_EQ(view->current.type, 3);
  EXPECT_TRUE(view->current.isGame);
}

TEST_F(PipelineDriverTest, ResultsReachOnlyTheStateTypeThatAskedAndTheRoutesDieWithThePipeline) {
  pipeline.SetState(Make(StateType::kEnterGame, Stage::kGame));
  net::MemoryLoadedCallback route = pipeline.MemoryRoute();
  // The first argument names the state type that asked; a result tagged kRequestRemote does not
  // reach the current kEnterGame state.
  route(static_cast<int32_t>(StateType::kRequestRemote), 0, "u", "late map", "");
  route(static_cast<int32_t>(StateType::kEnterGame), 0, "u", "answer", "");
  EXPECT_EQ(log.back(), "7G got 0:answer");
  // Only the enter entry and the one delivered result are in the log.
  EXPECT_EQ(log.size(), 2u);

  // The pre-download route delivers to the pre-download state whatever id the result carries, as
  // 1234 shows once such a state exists.
  auto preDownloadRoute = pipeline.PreDownloadMemoryRoute();
  preDownloadRoute(1234, 0, "u", "nobody", "");  // no pre-download state: dropped
  pipeline.StartPreDownload(Make(StateType::kPreDownload, Stage::kGame));
  preDownloadRoute(1234, -2, "u", "any id", "");
  EXPECT_EQ(log.back(), "9G got -2:any id");

  // A route taken from a pipeline that is then destroyed must do nothing when called.
  auto orphan = std::make_unique<Pipeline>(context, downloads);
  net::MemoryLoadedCallback dangling = orphan->MemoryRoute();
  orphan.reset();
  dangling(7, 0, "u", "after the end", "");  // must not touch the destroyed pipeline
  // The log's last entry is unchanged, so the orphaned call reached no state.
  EXPECT_EQ(log.back(), "9G got -2:any id");
}

// The states of the main update chain, in chain order, that are checked against each outcome
// below.
constexpr StateType kMainChain[] = {StateType::kPrepare,      StateType::kRequestRemote,
                                    StateType::kCheckVersion, StateType::kRequestPatch,
                                    StateType::kDownloadFiles, StateType::kApplyUpdate};
constexpr Outcome kEndings[] = {Outcome::kSucceeded,     Outcome::kFailed,
                                Outcome::kRemoteMapKnown, Outcome::kPatchesWanted,
                                Outcome::kFilesWanted,   Outcome::kUpToDate,
                                Outcome::kRefreshResources, Outcome::kNoSpace};

TEST(TransitionTableTest, LauncherStageNeverShowsAnErrorAndGameStageFailuresAlwaysDo) {
  for (StateType type : kMainChain) {
    for (Outcome outcome : kEndings) {
      // Labels each failure as type times 100 plus outcome, so type 3 with outcome 1 reads 301.
      SCOPED_TRACE(static_cast<int>(type) * 100 + static_cast<int>(outcome));
      // An empty result means the driver makes no switch for this pair.
      if (auto next = NextTransition(type, Stage::kLauncher, outcome)) {
        EXPECT_NE(next->next, StateType::kException);
        // A launcher-stage pass continues in the launcher stage or rests in the idle state.
        EXPECT_TRUE(next->stage == Stage::kLauncher || next->next == StateType::kEnterGame);
      }
      auto inGame = NextTransition(type, Stage::kGame, outcome);
      // A failed patch list moves on to whole files instead (checked below), so kRequestPatch and
      // kCheckVersion are left out of the rule that a failure leads to the error box.
      const bool canFail = type != StateType::kRequestPatch && type != StateType::kCheckVersion;
      if (outcome == Outcome::kFailed && canFail) {
        ASSERT_TRUE(inGame);
        EXPECT_EQ(inGame->next, StateType::kException);
        EXPECT_TRUE(inGame->showDialog);
      }
      // Whatever the outcome, a game-stage switch never drops back to the launcher stage.
      if (inGame) EXPECT_EQ(inGame->stage, Stage::kGame);
    }
  }
  // A broken patch list only means whole files.
  EXPECT_EQ(NextTransition(StateType::kRequestPatch, Stage::kGame, Outcome::kFailed)->next,
            StateType::kDownloadFiles);
  // Too little space: the disk box told the player already.
  auto noSpace = NextTransition(StateType::kCheckVersion, Stage::kGame, Outcome::kNoSpace);
  // Too little space in the game stage still ends in kException, but with no dialog; in the
  // launcher stage there is no switch for it at all.
  ASSERT_TRUE(noSpace);
  EXPECT_EQ(noSpace->next, StateType::kException);
  EXPECT_FALSE(noSpace->showDialog);
  EXPECT_FALSE(NextTransition(StateType::kCheckVersion, Stage::kLauncher, Outcome::kNoSpace));
}

using test::OnWorker;

TEST(PipelineIdleTest, ARestingStateAsksForNoTickAndPostedWorkWakesTheDriver) {
  test::TempDir dir;
  LauncherContext context(dir.path(), dir.path());
  net::DownloadManager downloads;
  std::vector<std::string> log;
  // The pipeline is built, driven and destroyed on this worker thread, while the poster is used
  // from the test thread.
  WorkerThread worker(kWorkerThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  std::unique_ptr<Pipeline> pipeline;
  PipelinePoster poster;
  OnWorker([&] {
    pipeline = std::make_unique<Pipeline>(context, downloads);
    poster = pipeline->Poster();
    pipeline->SetState(std::make_unique<RecordingState>(*pipeline, StateType::kException, Stage::kGame, &log));
  });
  std::promise<std::string> seen;
  // The posted closure runs with the live pipeline; "8G" is the kException state in the game
  // stage.
  ASSERT_TRUE(poster.Post([&](Pipeline& p) { seen.set_value(RecordingState::Name(p.current())); }));
  EXPECT_EQ(seen.get_future().get(), "8G");
  OnWorker([&] {
    // A resting exception state reports kNever, so the driver is given no periodic tick.
    EXPECT_EQ(pipeline->current()->MillisUntilNextTick(), State::kNever);
    pipeline.reset();
  });
  // Posting still succeeds after the pipeline is gone, but the closure must not run; the empty
  // OnWorker call that follows gives the worker a turn after the post, so a closure run by mistake
  // is reported before the test ends.
  EXPECT_TRUE(poster.Post([&](Pipeline&) { ADD_FAILURE() << "ran after the pipeline ended"; }));
  OnWorker([] {});
}

}  // namespace
}  // namespace vht
