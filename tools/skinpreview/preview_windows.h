// The windows the skin preview renders: the dialogs with sample texts, any other
// layout as a plain window whose custom controls are empty placeholders. UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/window.h"

namespace vht::skinpreview {

// Null when the layout cannot be built.
std::unique_ptr<kit::Window> CreatePreviewWindow(const std::string& skin);
// Theme paths of every layout file whose root is a window ("msgbox/skin.xml").
std::vector<std::string> WindowLayouts();
// Codes of the pack's language files.
std::vector<std::string> PackLanguages();

}  // namespace vht::skinpreview
