// Fonts and glyph checks of the skin preview: the built-in fonts written into a cache
// folder of the preview and used by the toolkit, and the report of texts that the
// chosen font cannot draw. UI thread of the preview.
#pragma once

#include <string>

namespace vht::kit {
class Window;
}

namespace vht::skinpreview {

bool SetUpBuiltinFonts();
// Prints one line per text of `window` with characters that none of its font's faces
// has; returns how many texts were reported.
int ReportUndrawableText(vht::kit::Window& window, const std::string& skin, const std::string& lang);

}  // namespace vht::skinpreview
