// The builders behind CreatePreview, one per window with code-built parts: the main
// window (its panels' pages, link bar and headline) and the settings window (its tabs
// and pages). Each takes a state name and answers a null window for an unknown one.
// UI thread of the preview.
#pragma once

#include <string>
#include <vector>

#include "tools/skinpreview/preview_windows.h"

namespace vht::skinpreview {

std::vector<std::string> MainStates();
Preview CreateMainPreview(const std::string& state);

std::vector<std::string> SettingStates();
Preview CreateSettingPreview(const std::string& state);

// Fills a box made here from a fragment of the window's skin and adds it to `parent`.
kit::Box* AddFragment(kit::Window& window, kit::Box* parent, std::unique_ptr<kit::Box> box,
                      const std::string& fragment);

}  // namespace vht::skinpreview
