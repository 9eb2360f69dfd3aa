/*
 * Walks INI-style text line by line, handing each key=value pair to a callback and skipping blank
 * lines, ';' comments and lines without '='.
 */
#include "base/ini_text.h"

namespace vht {
namespace {

// The trailing '\r' strip lets CRLF lines read like LF ones.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

void ForEachIniEntry(std::string_view text,
                     const std::function<void(std::string_view key, std::string_view value)>& onEntry) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = TrimSpaces(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    // Only the first '=' splits: "url = a=b" gives key "url", value "a=b"; "[x]" has none and is
    // skipped.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = TrimSpaces(line.substr(0, eq));
    if (key.empty()) continue;
    onEntry(key, TrimSpaces(line.substr(eq + 1)));
  }
}

}  // namespace vht
