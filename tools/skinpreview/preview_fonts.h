// Fonts and glyph checks of the skin preview: the built-in fonts written into a cache
// folder of the preview and used by the toolkit, and the characters of a text that the
// chosen font cannot draw. UI thread of the preview.
#pragma once

#include <QString>

namespace vht::kit {
class Label;
}

namespace vht::skinpreview {

bool SetUpBuiltinFonts();
// The characters of the label's text that none of its font's faces has.
QString UndrawableCharacters(const kit::Label& label);

}  // namespace vht::skinpreview
