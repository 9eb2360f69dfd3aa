// One launcher run inside the test process — the context and the pipeline host on a
// launcher folder — with bounded waits on what the pipeline publishes, work run on its
// worker, and a prompter that records every question the pipeline asks. The test's
// thread makes, drives and destroys a run; the prompter is called on the worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/pipeline_host.h"
#include "context/launcher_context.h"
#include "context/prompt.h"
#include "update/state.h"

namespace vht::test {

// A question as the player would see it: each text is its language key, or the
// literal when it has none.
struct AskedQuestion {
  std::string title;
  std::string content;
  std::string detail;
  std::string no;
  std::string yes;
  bool operator==(const AskedQuestion&) const = default;
};
void PrintTo(const AskedQuestion& question, std::ostream* out);

// Records every message box. Answers at once with the chosen answer (0, "no", unless
// told otherwise), or keeps the replies when told to hold them until the test answers.
class RecordingPrompter : public Prompter {
 public:
  void AnswerAtOnce(int answer);
  void HoldAnswers();
  // Answers the oldest held question; false when none is held.
  bool AnswerHeld(int answer);
  // Waits up to 30 s until `count` questions were asked.
  bool WaitForQuestions(size_t count);
  std::vector<AskedQuestion> Asked() const;

  void ShowMessage(const MessagePrompt& prompt, PromptReply reply) override;
  void ShowOptions(const OptionsPrompt& prompt, PromptReply reply) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable asked_;
  std::vector<AskedQuestion> questions_;
  std::vector<PromptReply> held_;
  bool hold_ = false;
  int answer_ = 0;
};

// What the front ends write into a launcher folder before the first start: the gate's
// address in save/setting.json and the game folder (with `extraSettings`, JSON members
// such as "\"downloadLimit\": true") in save/EnvConfig.json.
void WriteLauncherFolder(const std::string& home, const std::string& gateUrl,
                         const std::string& gameFolder, const std::string& extraSettings = "");

// Points the per-user runtime folder (the game's instance lock, the endpoints) at
// `folder`, made private, so that games other tests run do not count.
void UsePrivateRuntimeFolder(const std::string& folder);

// Whether the published view's current state is of `type`.
bool Rests(const PipelineView& view, StateType type);

class LauncherRun {
 public:
  // Starts the run on `home`; `prompter` (may be null: every question answered "no")
  // must outlive the run. `held`: the pipeline waits for its release, as the windows
  // start it.
  explicit LauncherRun(const std::string& home, Prompter* prompter = nullptr, PipelineHooks hooks = {},
                       bool held = false);
  ~LauncherRun() { host_.Stop(); }
  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;

  bool started() const { return started_; }
  LauncherContext& context() { return context_; }
  PipelineHost& host() { return host_; }

  // Waits up to 30 s until the published view satisfies `done`.
  template <typename Done>
  bool WaitFor(Done done) {
    for (int i = 0; i < 3000; ++i) {
      if (done(*context_.Pipeline())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Runs `task` on the worker and returns its result.
  template <typename Task>
  auto OnWorker(Task task) {
    std::promise<decltype(task(std::declval<Pipeline&>()))> result;
    host_.Poster().Post([&](Pipeline& p) { result.set_value(task(p)); });
    return result.get_future().get();
  }

  // Waits up to 30 s until the chain rests in the idle or the exception state; returns
  // its type, kNone when the wait ran out.
  StateType WaitForRest();
  // Waits for the chain to rest (the launcher stage ends in the idle state), then
  // starts the game stage as the game button does (`play`: start the game at the end)
  // and waits until it rests. Returns the state it rests in, kNone when a wait ran out.
  StateType RunGameStage(bool play = false);
  // The current state's error as the error box's detail line shows it.
  std::string ErrorLine();

 private:
  LauncherContext context_;
  PipelineHost host_;
  bool started_ = false;
};

}  // namespace vht::test
