/*
 * Keeps one language's texts in a hash map from key to text. Load rebuilds the map from INI text,
 * Set adds or overwrites single keys, and lookups copy the key into a std::string.
 */
#include "kit/language_table.h"

#include "base/ini_text.h"

namespace vht::kit {

void LanguageTable::Load(std::string_view text) {
  // Clearing first drops keys the new text lacks; a key reported twice keeps the value of the
  // later call.
  texts_.clear();
  ForEachIniEntry(text, [this](std::string_view key, std::string_view value) {
    texts_[std::string(key)] = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  });
}

QString LanguageTable::Text(std::string_view key) const {
  auto it = texts_.find(std::string(key));
  return it == texts_.end() ? QString() : it->second;
}

bool LanguageTable::Contains(std::string_view key) const {
  return texts_.count(std::string(key)) != 0;
}

void LanguageTable::Set(std::string_view key, const QString& text) {
  texts_[std::string(key)] = text;
}

}  // namespace vht::kit
