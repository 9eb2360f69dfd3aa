// GameQuestionDesk: the launcher's endpoint for other processes. It lists the game
// windows that announce themselves, answers the game's three pre-download questions
// from the pipeline's published view and answers a ping; every other frame (the second
// start's show-window request, a balloon request) goes to the front end's hook. Frames
// arrive on the endpoint's own thread, where the hook runs too; deliveries to the game
// run on the worker, as every message to the game does. Made and destroyed by the front
// end's thread (the main window, vhtctl, tests); the context outlives it.
#pragma once

#include <functional>
#include <memory>

#include "context/launcher_context.h"
#include "context/pre_download_view.h"
#include "platform/message_endpoint.h"

namespace vht {

// Sends `answer` to the game's windows on the worker: a game window that does not read
// cannot hold the caller.
void PostGameAnswer(LauncherContext& context, const GameAnswer& answer);

class GameQuestionDesk {
 public:
  using OtherFrames = std::function<void(const platform::Frame&)>;

  explicit GameQuestionDesk(LauncherContext& context, OtherFrames otherFrames = {});
  GameQuestionDesk(const GameQuestionDesk&) = delete;
  GameQuestionDesk& operator=(const GameQuestionDesk&) = delete;

  // False when another launcher holds the endpoint.
  bool listening() const { return endpoint_ != nullptr; }

 private:
  void OnFrame(const platform::Frame& frame);

  LauncherContext& context_;
  OtherFrames otherFrames_;
  std::unique_ptr<platform::MessageEndpoint> endpoint_;  // last: stops delivering first
};

}  // namespace vht
