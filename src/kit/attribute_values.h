// Parsers for the value forms of layout attributes: numbers, "l,t,r,b" rectangles,
// "w,h" sizes, colours ("#AARRGGBB", "#RRGGBB" or a named colour of global.xml),
// booleans and the length forms "120", "auto" and "stretch". Pure functions, any thread.
#pragma once

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vht::kit {

struct Length {
  enum Kind { kFixed, kAuto, kStretch };
  Kind kind = kAuto;
  int value = 0;
  bool IsFixed() const { return kind == kFixed; }
  bool IsAuto() const { return kind == kAuto; }
  bool IsStretch() const { return kind == kStretch; }
  static Length Fixed(int v) { return {kFixed, v}; }
};

// Skin numbers are clamped to ±kMaxSkinNumber: no window comes near it, and the
// arithmetic on them (right edges, sums in the layout) then cannot overflow.
inline constexpr int kMaxSkinNumber = 1 << 24;
int ParseInt(std::string_view text, int fallback = 0);
bool ParseBool(std::string_view text);
Length ParseLength(std::string_view text);
QSize ParseSize(std::string_view text);
// "l,t,r,b"; fewer numbers leave the rest 0.
QMargins ParseMargins(std::string_view text);
QRect ParseRectPoints(std::string_view text);
// Invalid QColor when the text is neither a colour nor a name found in `named`.
QColor ParseColor(std::string_view text, const std::map<std::string, QColor>& named);
std::vector<std::string> SplitWords(std::string_view text, char separator = ' ');

// key='value' pairs as in image attributes: file='a.png' corner='4,4,4,4'. A value
// without any "=" is taken as the file alone.
std::map<std::string, std::string> ParseQuotedPairs(std::string_view text);

}  // namespace vht::kit
