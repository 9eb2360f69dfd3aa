// GameQuestionDesk: the launcher's endpoint for front ends without the main window
// (vhtctl and tests). It lists the game windows that announce themselves, answers the
// game's three pre-download questions from the pipeline's published view — the same
// answers the main window gives — and answers a ping. Frames arrive on the endpoint's
// own thread; deliveries to the game run on the worker, as every message to the game
// does. Made and destroyed by the front end's thread; the context outlives it.
#pragma once

#include <memory>

#include "context/launcher_context.h"
#include "platform/message_endpoint.h"

namespace vht {

class GameQuestionDesk {
 public:
  explicit GameQuestionDesk(LauncherContext& context);
  GameQuestionDesk(const GameQuestionDesk&) = delete;
  GameQuestionDesk& operator=(const GameQuestionDesk&) = delete;

  // False when another launcher holds the endpoint.
  bool listening() const { return endpoint_ != nullptr; }

 private:
  void OnFrame(const platform::Frame& frame);

  LauncherContext& context_;
  std::unique_ptr<platform::MessageEndpoint> endpoint_;  // last: stops delivering first
};

}  // namespace vht
