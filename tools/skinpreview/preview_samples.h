// Sample values for the texts that code puts into the skins: sizes, times, versions and
// paths in the launcher's own formats, and language texts with their placeholders
// filled. The widest forms serve the width check. UI thread of the preview.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vht::kit {
class Box;
class Label;
class Window;
}  // namespace vht::kit

namespace vht::skinpreview {

inline constexpr char kSamplePath[] = "D:\\Games\\Varnholt Game";
inline constexpr char kSampleGameVersion[] = "2.14.7.1203.15";
inline constexpr char kSampleLauncherVersion[] = "1.0.0";
// The widest values the formats produce in practice.
inline constexpr char kWidestSize[] = "1023.99M";
inline constexpr char kWidestSpeed[] = "1023.99KB";
inline constexpr char kWidestTime[] = "99:59:59";

// The current language's text of `key`.
QString LanguageText(const char* key);
// The text of `key` with its "%ls" or "%s" replaced by `value`.
QString Filled(const char* key, const QString& value);
// "%5.2fG", "%5.2fM" or "%5.2fKB" of a byte count, as the panels write sizes.
QString SizeText(double bytes);
// The download panel's inner text: percent and sizes, the percent sign first in Turkish.
QString ProgressText(double percent, const QString& done, const QString& total);
// The pre-download panel's percentage: "42%", or "%42" in Turkish.
QString PercentText(int percent);

// The first shown-or-not label called `name` inside `box`; null when there is none.
kit::Label* FindLabel(kit::Box* box, const char* name);
void SetText(kit::Box* box, const char* name, const QString& text);

}  // namespace vht::skinpreview
