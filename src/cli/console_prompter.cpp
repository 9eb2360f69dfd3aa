#include "console_prompter.h"

#include <memory>

#include "base/thread_registry.h"
#include "context/window_messages.h"

namespace vht::vhtctl {
namespace {

// The error box's yes button restarts the failed run.
constexpr char kRetryKey[] = "STRING_ERROR_RETRY";

// `text` with every line after the first indented like the first.
std::string Indented(const std::string& text) {
  std::string out = "  ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out + "\n";
}

// Boxes travel to the UI thread in copyable tasks; the reply answers "no" when the last
// copy goes away unanswered.
template <typename Prompt>
void PostToUi(const Prompt& prompt, PromptReply reply,
              std::function<void(const Prompt&, PromptReply&)> show) {
  auto shared = std::make_shared<PromptReply>(std::move(reply));
  PostTask(kUiThread, [prompt, shared, show = std::move(show)] { show(prompt, *shared); });
}

}  // namespace

int ChooseAnswer(const MessagePrompt& prompt, bool answerYes) {
  if (prompt.no.IsEmpty()) return 1;
  return answerYes && prompt.yes.key != kRetryKey ? 1 : 0;
}

std::string FormatMessagePrompt(const LanguageTexts& texts, const MessagePrompt& prompt, int answer) {
  std::string out = "[" + texts.Resolve(prompt.title) + "]\n";
  for (const PromptText* text : {&prompt.content, &prompt.detail}) {
    if (!text->IsEmpty()) out += Indented(texts.Resolve(*text));
  }
  // The yes button stands left of the no button, as in the box.
  std::string buttons;
  for (const PromptText* button : {&prompt.yes, &prompt.no}) {
    if (!button->IsEmpty()) buttons += " [" + texts.Resolve(*button) + "]";
  }
  const PromptText& chosen = answer == 1 ? prompt.yes : prompt.no;
  return out + " " + buttons + " -> " + texts.Resolve(chosen) + "\n";
}

std::string FormatOptionsPrompt(const LanguageTexts& texts, const OptionsPrompt& prompt, int chosen) {
  std::string out = Indented(texts.Text(prompt.contentKey));
  for (size_t i = 0; i < prompt.optionKeys.size(); ++i) {
    out += (static_cast<int>(i) == chosen ? "  (*) " : "  ( ) ") + texts.Text(prompt.optionKeys[i]) + "\n";
  }
  return out + "  [" + texts.Text(prompt.buttonKey) + "]\n";
}

void ConsolePrompter::ShowMessage(const MessagePrompt& prompt, PromptReply reply) {
  PostToUi<MessagePrompt>(prompt, std::move(reply), [this](const MessagePrompt& p, PromptReply& r) {
    const int answer = ChooseAnswer(p, answerYes_);
    progress_.PrintAbove(FormatMessagePrompt(texts_, p, answer));
    r.Answer(answer);
    Answered();
  });
}

// The option first selected is the one the box's button confirms.
void ConsolePrompter::ShowOptions(const OptionsPrompt& prompt, PromptReply reply) {
  PostToUi<OptionsPrompt>(prompt, std::move(reply), [this](const OptionsPrompt& p, PromptReply& r) {
    progress_.PrintAbove(FormatOptionsPrompt(texts_, p, 0));
    r.Answer(0);
  });
}

// A message box that closes tells the main window, which looks at the pipeline again.
void ConsolePrompter::Answered() {
  context_.messageBoxOpen = false;
  context_.PostToMainWindow(kMsgRefreshStatus, 0, 0);
}

}  // namespace vht::vhtctl
