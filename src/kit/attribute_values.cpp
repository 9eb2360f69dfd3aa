/*
 * Turns attribute text into numbers, booleans, lengths, Qt sizes, margins, rectangles and colours,
 * and splits word lists and quoted key='value' pairs. Every number goes through ParseInt, which
 * trims spaces and tabs and clamps to ±kMaxSkinNumber. The list forms split on commas with
 * SplitWords and pad missing numbers with 0.
 */
#include "kit/attribute_values.h"

#include <algorithm>
#include <charconv>

namespace vht::kit {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<int> ParseInts(std::string_view text) {
  std::vector<int> values;
  // SplitWords drops empty pieces, so "3,,4" gives {3, 4}. A piece that is no number becomes 0.
  for (const std::string& part : SplitWords(text, ',')) values.push_back(ParseInt(part));
  return values;
}

}  // namespace

int ParseInt(std::string_view text, int fallback) {
  text = Trim(text);
  int value = fallback;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for int takes the bound of its sign, so "-99999999999" gives
  // -kMaxSkinNumber. Any other error, or trailing text such as "12px", gives the fallback.
  if (error == std::errc::result_out_of_range) value = text.front() == '-' ? -kMaxSkinNumber : kMaxSkinNumber;
  else if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return std::clamp(value, -kMaxSkinNumber, kMaxSkinNumber);
}

bool ParseBool(std::string_view text) {
  text = Trim(text);
  return text == "true" || text == "1";
}

Length ParseLength(std::string_view text) {
  text = Trim(text);
  if (text == "stretch") return {Length::kStretch, 0};
  if (text == "auto" || text.empty()) return {Length::kAuto, 0};
  // Negative numbers become 0. Text that is no number becomes Fixed(0), not auto.
  return Length::Fixed(std::max(0, ParseInt(text)));
}

QSize ParseSize(std::string_view text) {
  std::vector<int> v = ParseInts(text);
  v.resize(2, 0);
  return QSize(v[0], v[1]);
}

QMargins ParseMargins(std::string_view text) {
  std::vector<int> v = ParseInts(text);
  v.resize(4, 0);
  return QMargins(v[0], v[1], v[2], v[3]);
}

QRect ParseRectPoints(std::string_view text) {
  std::vector<int> v = ParseInts(text);
  v.resize(4, 0);
  // The second pair is an exclusive corner: "0,0,10,20" gives a QRect from (0,0) to (9,19), 10
  // wide and 20 high.
  return QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1));
}

QColor ParseColor(std::string_view text, const std::map<std::string, QColor>& named) {
  text = Trim(text);
  if (text.size() == 9 && text.front() == '#') {
    // #AARRGGBB: alpha first, as the skins write it.
    uint32_t argb = 0;
    auto [end, error] = std::from_chars(text.data() + 1, text.data() + 9, argb, 16);
    if (error != std::errc() || end != text.data() + 9) return QColor();
    return QColor::fromRgba(argb);
  }
  if (text.size() == 7 && text.front() == '#') {
    return QColor::fromString(QLatin1StringView(text.data(), static_cast<qsizetype>(text.size())));
  }
  auto it = named.find(std::string(text));
  return it == named.end() ? QColor() : it->second;
}

std::vector<std::string> SplitWords(std::string_view text, char separator) {
  std::vector<std::string> words;
  size_t start = 0;
  // The <= lets an empty text, or one ending in the separator, run one last empty piece, which is
  // then dropped.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = Trim(text.substr(start, end - start));
    if (!word.empty()) words.emplace_back(word);
    start = end + 1;
  }
  return words;
}

std::map<std::string, std::string> ParseQuotedPairs(std::string_view text) {
  std::map<std::string, std::string> pairs;
  if (text.find('=') == std::string_view::npos) {
    pairs["file"] = std::string(Trim(text));
    return pairs;
  }
  size_t pos = 0;
  // Parsing stops at the first piece with no '=', or a value not opened by ' or ", or an unclosed
  // value, and keeps the pairs read so far. A repeated key keeps its last value, and values are
  // not trimmed.
  while (pos < text.size()) {
    size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos || eq + 1 >= text.size()) break;
    std::string key(Trim(text.substr(pos, eq - pos)));
    const char quote = text[eq + 1];
    if (quote != '\'' && quote != '"') break;
    size_t close = text.find(quote, eq + 2);
    if (close == std::string_view::npos) break;
    pairs[key] = std::string(text.substr(eq + 2, close - eq - 2));
    pos = close + 1;
  }
  return pairs;
}

}  // namespace vht::kit
