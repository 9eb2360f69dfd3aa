// FolderDialog asks the player for a folder with Qt's folder picker, shown window-modal
// over its owner without blocking the UI thread. The answer arrives once, queued on the
// UI thread: (1, folder) when a folder was chosen, (0, "") otherwise. An owner that
// closes first takes the picker with it and the answer is dropped. UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace vht::kit {
class Window;
}

namespace vht::ui {

using FolderChosen = std::function<void(int ok, const std::string& folder)>;

// Opens the picker over `owner` with `title` above the folder tree, starting in
// `startFolder` when it exists.
void OpenFolderDialog(kit::Window& owner, const QString& title, const std::string& startFolder,
                      FolderChosen onDone);

}  // namespace vht::ui
