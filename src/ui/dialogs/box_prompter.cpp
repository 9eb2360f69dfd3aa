#include "ui/dialogs/box_prompter.h"

#include <memory>

#include "ui/dialogs/box_requests.h"

namespace vht::ui {
namespace {

// The boxes take copyable completions; the shared reply answers "no" when the last
// copy goes away unanswered.
BoxCompletion CompletionOf(PromptReply reply) {
  auto shared = std::make_shared<PromptReply>(std::move(reply));
  return [shared](int answer) { shared->Answer(answer); };
}

}  // namespace

void BoxPrompter::ShowMessage(const MessagePrompt& prompt, PromptReply reply) {
  ShowMessageBoxTexts(nullptr, prompt.title, prompt.content, prompt.detail,
                      BoxButtons{prompt.no, prompt.yes}, CompletionOf(std::move(reply)),
                      prompt.swapLook);
}

void BoxPrompter::ShowOptions(const OptionsPrompt& prompt, PromptReply reply) {
  ShowOptionsBox(prompt.contentKey, prompt.groupName, prompt.optionKeys, prompt.buttonKey,
                 CompletionOf(std::move(reply)));
}

}  // namespace vht::ui
