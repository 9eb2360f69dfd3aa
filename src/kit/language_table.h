// The texts of one interface language, looked up by key ("STRING_CONFIRM"). Filled
// from a language file ("KEY = text" lines, ";" comments, UTF-8 with or without a
// byte-order mark) and patched single entries at a time by the common configuration.
// Lives in the toolkit's Resources on the UI thread; replaced on every reload.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

namespace vht::kit {

class LanguageTable {
 public:
  void Load(std::string_view fileText);
  void Clear() { texts_.clear(); }
  // Empty when the key is missing.
  QString Text(std::string_view key) const;
  bool Contains(std::string_view key) const;
  void Set(std::string_view key, const QString& text);
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string, QString> texts_;
};

}  // namespace vht::kit
