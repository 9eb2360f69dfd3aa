// The width check of the skins: whether each text shown by a laid-out window fits the
// control that shows it — a single line within its width (unless the control ends a
// long line in "…"), wrapped lines within its height, the glyphs within the control
// vertically, and the control itself inside the boxes around it and the window. Used
// by the skin preview and its tests on the UI thread.
#pragma once

#include <QString>

#include <string>
#include <vector>

#include "tools/skinpreview/preview_windows.h"

namespace vht::kit {
class Label;
}  // namespace vht::kit

namespace vht::skinpreview {

// What is wrong with the text of `label` where it stands; empty when it fits. Each
// entry is one sentence naming the measure ("needs 212 px, has 180 px").
std::vector<std::string> TextFitProblems(const kit::Label& label);

// One line per shown label of `window` whose text does not fit or holds characters
// that no face of its font can draw: "<control> \"<text>\": <problem>".
std::vector<std::string> CheckShownTexts(kit::Window& window);

// CheckShownTexts of the preview as it is, and again with each other text its labels
// can take (a longer text may also push a neighbour out); each problem once. The
// labels get their own texts back afterwards.
std::vector<std::string> CheckPreview(Preview& preview);

}  // namespace vht::skinpreview
