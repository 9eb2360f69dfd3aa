// A text of a message or option box: a language key, shown in the current language,
// or, when the key is empty, a literal shown as it is. Plain data; any thread.
#pragma once

#include <string>

namespace vht::kit {
class Label;
}

namespace vht::ui {

struct BoxText {
  std::string key;
  std::string literal;  // UTF-8

  static BoxText Key(std::string key) { return {std::move(key), {}}; }
  static BoxText Literal(std::string text) { return {{}, std::move(text)}; }
};

// Shows `text` on `label` (the key form follows later language switches).
void ShowBoxText(kit::Label* label, const BoxText& text);

}  // namespace vht::ui
