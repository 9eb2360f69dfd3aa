#include "kit/language_table.h"

namespace vht::kit {
namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

void LanguageTable::Load(std::string_view text) {
  texts_.clear();
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimSpaces(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = TrimSpaces(line.substr(0, eq));
    if (key.empty()) continue;
    std::string_view value = TrimSpaces(line.substr(eq + 1));
    texts_[std::string(key)] =
        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  }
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
