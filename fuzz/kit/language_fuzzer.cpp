// libFuzzer target over language files ("KEY = text" lines). Every entry the line rule
// yields has a trimmed, non-empty key on one line, and the table holds each key with
// the text of its last line.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/ini_text.h"
#include "kit/language_table.h"

namespace {

// Spaces and tabs are dropped on both sides; a carriage return only at the line's end.
bool IsTrimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return s.empty() || (!blank(s.front()) && !blank(s.back()) && s.back() != '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> last;
  vht::ForEachIniEntry(text, [&](std::string_view key, std::string_view value) {
    if (key.empty() || !IsTrimmed(key) || !IsTrimmed(value)) __builtin_trap();
    if (key.find('\n') != std::string_view::npos || value.find('\n') != std::string_view::npos) __builtin_trap();
    last[std::string(key)] = std::string(value);
  });
  vht::kit::LanguageTable table;
  table.Load(text);
  if (table.size() != last.size()) __builtin_trap();
  for (const auto& [key, value] : last) {
    if (table.Text(key) != QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()))) __builtin_trap();
  }
  return 0;
}
