/*
 * Supports the in-process launcher tests. It provides a prompter that records questions and either
 * answers them at once or holds their replies, helpers that prepare a launcher folder and a
 * private runtime folder, and LauncherRun. LauncherRun starts a PipelineHost on a context, polls
 * the published view and posts work to the worker. The prompter's state sits behind one mutex:
 * ShowMessage runs on the worker while the test thread waits on the condition variable or releases
 * held replies.
 */
#include "support/update/launcher_run.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/file_util.h"

namespace vht::test {
namespace {

constexpr auto kQuestionWait = std::chrono::seconds(30);

// A non-empty key takes precedence over the literal.
std::string TextOf(const PromptText& text) { return text.key.empty() ? text.literal : text.key; }

}  // namespace

void PrintTo(const AskedQuestion& q, std::ostream* out) {
  *out << "{" << q.title << " | " << q.content << " | " << q.detail << " | " << q.no << " | " << q.yes << "}";
}

void RecordingPrompter::AnswerAtOnce(int answer) {
  std::lock_guard lock(mutex_);
  hold_ = false;
  answer_ = answer;
}

void RecordingPrompter::HoldAnswers() {
  std::lock_guard lock(mutex_);
  hold_ = true;
}

bool RecordingPrompter::AnswerHeld(int answer) {
  // `reply` starts with an empty callback only so that it exists before the lock. The held reply
  // is moved out under the lock and answered after the lock is released.
  PromptReply reply(OnceCallback<void(int)>{});
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) return false;
    reply = std::move(held_.front());
    held_.erase(held_.begin());
  }
  reply.Answer(answer);
  return true;
}

bool RecordingPrompter::WaitForQuestions(size_t count) {
  std::unique_lock lock(mutex_);
  // Returns false if fewer than `count` questions have been recorded after 30 s.
  return asked_.wait_for(lock, kQuestionWait, [&] { return questions_.size() >= count; });
}

std::vector<AskedQuestion> RecordingPrompter::Asked() const {
  std::lock_guard lock(mutex_);
  return questions_;
}

void RecordingPrompter::ShowMessage(const MessagePrompt& prompt, PromptReply reply) {
  std::unique_lock lock(mutex_);
  questions_.push_back({TextOf(prompt.title), TextOf(prompt.content), TextOf(prompt.detail),
                        TextOf(prompt.no), TextOf(prompt.yes)});
  asked_.notify_all();
  if (hold_) {
    held_.push_back(std::move(reply));
    return;
  }
  // The answer is copied and the lock released before replying, so Answer runs without the mutex
  // held.
  const int answer = answer_;
  lock.unlock();
  reply.Answer(answer);
}

void RecordingPrompter::ShowOptions(const OptionsPrompt& prompt, PromptReply reply) {
  // An options prompt is recorded as a message that has only content and yes, both as keys.
  ShowMessage({{}, PromptText::Key(prompt.contentKey), {}, {}, PromptText::Key(prompt.buttonKey)},
              std::move(reply));
}

void WriteLauncherFolder(const std::string& home, const std::string& gateUrl,
                         const std::string& gameFolder, const std::string& extraSettings) {
  CreateDirectoryTree(JoinPath(home, "save"));
  // The values are pasted into the JSON text as they are, so they must contain no quote or
  // backslash.
  WriteFileAtomic(JoinPath(home, "save/setting.json"), R"({"GateURLs": [")" + gateUrl + R"("]})");
  WriteFileAtomic(JoinPath(home, "save/EnvConfig.json"),
                  R"({"gamePath": ")" + gameFolder + "\"" +
                      (extraSettings.empty() ? "" : ", " + extraSettings) + "}");
}

void UsePrivateRuntimeFolder(const std::string& folder) {
  CreateDirectoryTree(folder);
  ::chmod(folder.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

bool Rests(const PipelineView& view, StateType type) {
  return view.current.exists && view.current.type == static_cast<int32_t>(type);
}

LauncherRun::LauncherRun(const std::string& home, Prompter* prompter, PipelineHooks hooks, bool held)
    : context_(home, home), host_(context_, std::move(hooks)) {
  context_.Initialize();
  if (prompter != nullptr) context_.SetPrompter(prompter);
  started_ = host_.Start(held);
}

StateType LauncherRun::WaitForRest() {
  StateType rest = StateType::kNone;
  WaitFor([&rest](const PipelineView& v) {
    for (StateType type : {StateType::kEnterGame, StateType::kException}) {
      if (Rests(v, type)) rest = type;
    }
    return rest != StateType::kNone;
  });
  return rest;
}

StateType LauncherRun::RunGameStage(bool play) {
  // The restart is posted only after the launcher stage has rested. If that wait runs out, kNone
  // is returned and the pipeline is left untouched.
  if (WaitForRest() == StateType::kNone) return StateType::kNone;
  OnWorker([play](Pipeline& p) {
    p.RestartUpdate(play, false);
    return 0;
  });
  // The view published after the restart shows the game stage's states only.
  return WaitForRest();
}

std::string LauncherRun::ErrorLine() {
  return OnWorker([](Pipeline& p) {
    // Read on the worker through OnWorker; when there is no current state, the line is empty.
    State* state = p.current();
    return state ? state->ErrorLine() : std::string();
  });
}

}  // namespace vht::test
