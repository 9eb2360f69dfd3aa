/*
 * Holds one embedded language file as a key-to-text map. Resolve gives a prompt text without a key
 * its literal, and otherwise the looked-up text with its placeholders filled.
 */
#include "language_texts.h"

#include "base/ini_text.h"

namespace vht::vhtctl {

bool LanguageTexts::Load(std::string_view code) {
  for (const EmbeddedLanguageFile& file : EmbeddedLanguageFiles()) {
    if (file.code != code) continue;
    // The map is cleared only once a matching code is found, so an unknown code leaves the earlier
    // texts in place.
    texts_.clear();
    ForEachIniEntry(file.text, [this](std::string_view key, std::string_view value) {
      texts_[std::string(key)] = std::string(value);
    });
    return true;
  }
  return false;
}

std::string LanguageTexts::Text(std::string_view key) const {
  auto it = texts_.find(std::string(key));
  return it == texts_.end() ? std::string() : it->second;
}

std::string LanguageTexts::Resolve(const PromptText& text) const {
  if (text.key.empty()) return text.literal;
  return FillPlaceholders(Text(text.key), text.fill);
}

}  // namespace vht::vhtctl
