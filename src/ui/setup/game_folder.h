// The game folder as the install dialog and the settings window change it: stored in
// the user settings at once, the installed game version read again on the worker, and
// the main window told to follow; and the folder as both show it. UI thread.
#pragma once

#include <string>

#include "context/launcher_context.h"
#include "update/pipeline.h"

namespace vht::kit {
class Label;
}

namespace vht::ui {

// Stores `folder` as the game folder, has the pipeline re-read the installed version
// and then posts the status refresh to the main window.
void StoreGameFolder(LauncherContext& context, const PipelinePoster& poster, const std::string& folder);

// Shows `folder` on `label`; in a right-to-left window it keeps its left-to-right order
// (its leading "/" stays in front).
void ShowFolderPath(kit::Label* label, const std::string& folder);

}  // namespace vht::ui
