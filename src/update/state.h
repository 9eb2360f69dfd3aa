// State: one step of the update pipeline. The driver (Pipeline) owns the current state
// and the pre-download state, ticks them, routes transfer results to them and replaces
// them through the transition table when they report an outcome. Worker thread only;
// a state is destroyed by the driver inside the switch that replaces it, so a state
// does nothing after it finished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/once_callback.h"
#include "context/launcher_context.h"
#include "context/prompt.h"
#include "update/failure_message.h"

namespace vht {

class Pipeline;

// The numbers the windows and the transfer routing know states by; stable.
enum class StateType : int32_t {
  kNone = -1,
  kPrepare = 1,
  kRequestRemote = 2,
  kCheckVersion = 3,
  kRequestPatch = 4,
  kDownloadFiles = 5,
  kApplyUpdate = 6,
  kEnterGame = 7,
  kException = 8,
  kPreDownload = 9,
};

enum class Stage : int32_t { kLauncher = 0, kGame = 1 };

// How a state ended; the transition table maps (type, stage, outcome) to the next state.
enum class Outcome {
  kPending,          // still working
  kSucceeded,        // the usual next step
  kFailed,           // errorCode / errorText / errorDetail say why
  kRemoteMapKnown,   // the gate's answer carried the remote map: no fetch needed
  kPatchesWanted,    // files differ and patches may lead there
  kFilesWanted,      // files differ; fetch them whole
  kUpToDate,         // nothing to fetch
  kRefreshResources, // the skin archive changed: refresh the windows, then go idle
  kNoSpace,          // the player was told there is too little disk space
  kRestarted,        // a restart replaced the chain (the state itself switched)
  kRefused,          // a signed-release check refused the server's release; the
                     // installed game stays as it is and playable
};

// The error box's detail line: the code and a line feed when the code is not 0, the
// text, then the detail in parentheses when there is one.
std::string ErrorDetailLine(int32_t code, const std::string& text, const std::string& detail);

// What the windows see of a state of `type`: the numbers and the flags they decide on.
StateSummary SummaryOf(StateType type, bool isGame, int32_t step = 0);

class State {
 public:
  State(Pipeline& pipeline, StateType type, Stage stage);
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  StateType GetType() const { return type_; }
  Stage GetStage() const { return stage_; }
  bool IsGame() const { return stage_ == Stage::kGame; }

  virtual void Enter(State* previous) = 0;
  virtual void Update() = 0;
  virtual void Exit(State* /*next*/) {}

  // Transfer results routed by the driver (codes: 0 or more success, negative failure).
  virtual void OnFileDownloaded(int32_t /*code*/, const std::string& /*remotePath*/,
                                const std::string& /*message*/) {}
  virtual void OnMemoryLoaded(int32_t /*code*/, const std::string& /*url*/,
                              std::string_view /*data*/, const std::string& /*message*/) {}
  virtual void OnFileProbed(int32_t /*code*/, const std::string& /*url*/, bool /*found*/,
                            const std::string& /*message*/) {}
  virtual void OnDownloadSpeed(double /*bytesPerSecond*/) {}

  // How long the state can rest before it needs a tick without any event: 0 while it
  // has work of its own (hashing, applying), the time to its next timer, kNever when it
  // only waits for transfer results or a player's answer.
  static constexpr int64_t kNever = INT64_MAX;
  virtual int64_t MillisUntilNextTick() const { return kNever; }

  // The state's own progress marker published to the windows (the pre-download's step).
  virtual int32_t Step() const { return 0; }
  // Where the state writes and how much it needs there, for the error box's text.
  virtual WriteTarget FailureTarget() const { return {}; }

  Outcome outcome() const { return outcome_; }
  // Why the state failed (set with the failure; empty otherwise).
  int32_t ErrorCode() const { return errorCode; }
  const std::string& ErrorText() const { return errorText; }
  const std::string& ErrorDetail() const { return errorDetail; }
  // The error box's detail line made of them.
  std::string ErrorLine() const { return ErrorDetailLine(errorCode, errorText, errorDetail); }

 protected:
  // The state's own progress while it works: above 0 a step is due, 0 it waits, -1 it
  // failed.
  int32_t result = 0;
  int32_t errorCode = 0;
  std::string errorText;
  std::string errorDetail;

  // Ends the state; the driver switches after the current call returns.
  void Finish(Outcome outcome) { outcome_ = outcome; }
  // result = -1 with the failure's values; the state still decides when to finish.
  void SetFailure(int32_t code, std::string text, std::string detail);
  // The error box: what went wrong in the player's words (FailureMessage) with the
  // detail line made of the error values,
  // the two buttons given; `onChoice` runs on the worker (true for the yes button) even
  // when this state is gone by then. Reports the detail line as an "exception" event.
  void ShowError(const std::string& noKey, const std::string& yesKey,
                 OnceCallback<void(Pipeline&, bool)> onChoice);
  // The same box with `detail` as its detail line (a language key or a literal).
  void ShowErrorWithDetail(const PromptText& detail, const std::string& noKey, const std::string& yesKey,
                           OnceCallback<void(Pipeline&, bool)> onChoice);
  // Whether the failure set is a signed-release refusal.
  bool IsRefused() const;
  // Ends the state after a signed-release refusal: in the game stage the player reads
  // the refusal's own message with the detail line (one button), and the pass notes it.
  void FinishRefused();
  // Asks the gate service for `path`; the answer reaches OnMemoryLoaded inside the call.
  void AskGate(const std::string& path);
  // The gate's address request for the installed game.
  std::string GateUrlsPath() const;
  // Posts `message` to the main window.
  void Notify(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) const;
  Pipeline& pipeline() const { return pipeline_; }

 private:
  Pipeline& pipeline_;
  StateType type_;
  Stage stage_;
  Outcome outcome_ = Outcome::kPending;
};

}  // namespace vht
