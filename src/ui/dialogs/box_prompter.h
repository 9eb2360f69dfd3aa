// BoxPrompter answers the core's questions with the launcher's message and option
// boxes. The answer runs on the UI thread when the player closes the box; a box that
// cannot be shown (no main window, its owner gone) answers "no" when its request is
// dropped. Installed once by the UI start-up; lives as long as the context uses it.
#pragma once

#include "context/prompt.h"

namespace vht::ui {

class BoxPrompter : public Prompter {
 public:
  void ShowMessage(const MessagePrompt& prompt, PromptReply reply) override;
  void ShowOptions(const OptionsPrompt& prompt, PromptReply reply) override;
};

}  // namespace vht::ui
