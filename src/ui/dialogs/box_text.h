// A text of a message or option box: a language key, shown in the current language,
// or, when the key is empty, a literal shown as it is. Plain data; any thread.
#pragma once

#include <string>

#include "context/prompt.h"

namespace vht::kit {
class Label;
}

namespace vht::ui {

// The boxes show the core's prompt texts as they are.
using BoxText = PromptText;

// Shows `text` on `label` (the key form follows later language switches).
void ShowBoxText(kit::Label* label, const BoxText& text);

}  // namespace vht::ui
