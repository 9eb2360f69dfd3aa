// The core's questions and notices to the player, free of any window code: the
// windows implement Prompter with their message and option boxes, headless front ends
// print the texts and answer themselves. PromptReply makes every question end exactly
// once — a reply dropped unanswered (the box could not be shown, its owner closed)
// answers 0, "no" — so a state waiting for an answer can never hang.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/once_callback.h"

namespace vht {

// A language key shown in the player's language, or, when the key is empty, a literal.
// `fill` replaces placeholders of the looked-up text ("%ls", "{p1}") with values.
struct PromptText {
  std::string key;
  std::string literal;  // UTF-8
  std::vector<std::pair<std::string, std::string>> fill;

  static PromptText Key(std::string key) { return {std::move(key), {}, {}}; }
  static PromptText Literal(std::string text) { return {{}, std::move(text), {}}; }
  static PromptText Filled(std::string key, std::vector<std::pair<std::string, std::string>> fill) {
    return {std::move(key), {}, std::move(fill)};
  }
  bool IsEmpty() const { return key.empty() && literal.empty(); }
};

// `text` with every placeholder of `fill` replaced, in order.
std::string FillPlaceholders(std::string text,
                             const std::vector<std::pair<std::string, std::string>>& fill);

// A message box: an empty `no` shows the yes button only.
struct MessagePrompt {
  PromptText title;
  PromptText content;
  PromptText detail;
  PromptText no;
  PromptText yes;
  bool swapLook = false;  // the no button takes the primary look
};

// An option box: radio options (language keys) and one button.
struct OptionsPrompt {
  std::string contentKey;
  std::string groupName;
  std::vector<std::string> optionKeys;
  std::string buttonKey;
};

class PromptReply {
 public:
  explicit PromptReply(OnceCallback<void(int)> onAnswer) : onAnswer_(std::move(onAnswer)) {}
  PromptReply(PromptReply&&) noexcept = default;
  PromptReply& operator=(PromptReply&& other) noexcept;
  ~PromptReply() { Answer(0); }

  // 1 yes, 0 no or closed; for an option box the chosen index. Later answers are ignored.
  void Answer(int value) {
    if (onAnswer_) std::move(onAnswer_).Run(value);
  }

 private:
  OnceCallback<void(int)> onAnswer_;
};

inline PromptReply& PromptReply::operator=(PromptReply&& other) noexcept {
  if (this != &other) {
    Answer(0);
    onAnswer_ = std::move(other.onAnswer_);
  }
  return *this;
}

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Called on any thread; the implementation answers `reply` once, on a thread it
  // documents, or drops it (which answers "no").
  virtual void ShowMessage(const MessagePrompt& prompt, PromptReply reply) = 0;
  virtual void ShowOptions(const OptionsPrompt& prompt, PromptReply reply) = 0;
};

}  // namespace vht
