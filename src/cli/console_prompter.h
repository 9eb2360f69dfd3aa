// ConsolePrompter: the core's questions for vhtctl update, printed on standard error
// instead of shown in boxes. A question is printed on the UI thread (title, content,
// detail and the buttons, in the language of the texts given) and answered at once:
// the yes button when it is the only one or when the command runs with --yes, the no
// button otherwise. The error box's retry is never chosen: a headless run ends at the
// error, and running the command again is the retry. Like a closed box, an answered
// one tells the main window (2126). Lives as long as the context uses it.
#pragma once

#include <string>

#include "context/launcher_context.h"
#include "context/prompt.h"
#include "language_texts.h"
#include "progress_line.h"

namespace vht::vhtctl {

// 1 for the yes button, 0 for the no button, by the rule above.
int ChooseAnswer(const MessagePrompt& prompt, bool answerYes);
// A box as printed, with the answer given.
std::string FormatMessagePrompt(const LanguageTexts& texts, const MessagePrompt& prompt, int answer);
std::string FormatOptionsPrompt(const LanguageTexts& texts, const OptionsPrompt& prompt, int chosen);

class ConsolePrompter : public Prompter {
 public:
  // `texts` and `progress` are the UI thread's and outlive the prompter.
  ConsolePrompter(LauncherContext& context, const LanguageTexts& texts, ProgressLine& progress,
                  bool answerYes)
      : context_(context), texts_(texts), progress_(progress), answerYes_(answerYes) {}

  // Any thread: the question is printed and answered on the UI thread; without a UI
  // thread it is dropped, which answers "no".
  void ShowMessage(const MessagePrompt& prompt, PromptReply reply) override;
  void ShowOptions(const OptionsPrompt& prompt, PromptReply reply) override;

 private:
  void Answered();

  LauncherContext& context_;
  const LanguageTexts& texts_;
  ProgressLine& progress_;
  bool answerYes_;
};

}  // namespace vht::vhtctl
