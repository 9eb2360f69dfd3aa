/*
 * Dispatches each frame by its message: a hello registers the announced window, a ping is echoed
 * back, a pre-download question is answered when the pipeline's view has an answer, and anything
 * else goes to the optional hook.
 */
#include "app/game_questions.h"

#include "base/thread_registry.h"
#include "context/local_files.h"
#include "context/window_messages.h"

namespace vht {

void PostGameAnswer(LauncherContext& context, const GameAnswer& answer) {
  // The windows are captured by reference and the answer by value, so the context must still exist
  // when the worker runs this task.
  PostTask(kWorkerThread, [&windows = context.gameWindows, answer] {
    windows.PostToGameWindows(answer.message, answer.wParam, answer.lParam);
  });
}

GameQuestionDesk::GameQuestionDesk(LauncherContext& context, OtherFrames otherFrames)
    : context_(context),
      otherFrames_(std::move(otherFrames)),
      endpoint_(platform::MessageEndpoint::Listen(kLauncherInstanceName,
                                                  [this](const platform::Frame& f) { OnFrame(f); })) {}

void GameQuestionDesk::OnFrame(const platform::Frame& frame) {
  if (frame.message == kMsgGameHello) return context_.gameWindows.Announce(frame.lParam);
  if (frame.message == kMsgGamePing) return PostGameAnswer(context_, {kMsgGamePing, 0, 0});
  if (std::optional<GameAnswer> answer = AnswerGameQuestion(*context_.Pipeline(), frame.message)) {
    return PostGameAnswer(context_, *answer);
  }
  if (otherFrames_) otherFrames_(frame);
}

}  // namespace vht
