#include "app/game_questions.h"

#include "base/thread_registry.h"
#include "context/local_files.h"
#include "context/pre_download_view.h"
#include "context/window_messages.h"

namespace vht {

GameQuestionDesk::GameQuestionDesk(LauncherContext& context)
    : context_(context),
      endpoint_(platform::MessageEndpoint::Listen(kLauncherInstanceName,
                                                  [this](const platform::Frame& f) { OnFrame(f); })) {}

void GameQuestionDesk::OnFrame(const platform::Frame& frame) {
  if (frame.message == kMsgGameHello) return context_.gameWindows.Announce(frame.lParam);
  GameAnswer answer{kMsgGamePing, 0, 0};
  if (frame.message != kMsgGamePing) {
    std::optional<GameAnswer> found = AnswerGameQuestion(*context_.Pipeline(), frame.message);
    if (!found) return;
    answer = *found;
  }
  PostTask(kWorkerThread, [&windows = context_.gameWindows, answer] {
    windows.PostToGameWindows(answer.message, answer.wParam, answer.lParam);
  });
}

}  // namespace vht
