// The windows the skin preview renders, each in the states a person wants to see: the
// main window with its asset panel on each of its four pages, the settings window at
// its first and last page, and the dialogs. Every window shows sample texts of the
// current language in the labels that code fills, and names the other texts those
// labels can take, so that the width check sees the longest. UI thread.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "kit/window.h"

namespace vht::skinpreview {

struct Scene {
  std::string skin;   // theme path of the layout: "main/skin.xml"
  std::string state;  // "" for a window with one state
  // File-name stem: "main_skin_setup".
  std::string Stem() const;
};

// The other texts a label of the shown window can take.
struct TextVariants {
  std::string control;
  std::vector<QString> texts;
};

struct Preview {
  std::unique_ptr<kit::Window> window;
  std::vector<TextVariants> variants;
};

// Every layout of the pack whose root is a window, each in its states.
std::vector<Scene> AllScenes();
// The states of one layout ("" alone when it has none).
std::vector<std::string> StatesOf(const std::string& skin);
// A created window showing the scene; a null window when the layout cannot be built or
// the state is unknown.
Preview CreatePreview(const Scene& scene);
// Codes of the pack's language files.
std::vector<std::string> PackLanguages();

}  // namespace vht::skinpreview
