// SetupPathForm lets the player confirm or change the folder the game is installed
// into before the first installation: it shows the install folder, the space the game
// needs and the space free there (red when too little), and answers once through its
// completion, queued on the UI thread: 1 for install, 0 for cancel. A folder chosen
// with the picker becomes the game folder at once, even when the dialog is cancelled.
// The space check that stops an installation is the opener's. UI thread; the window
// deletes itself when it closes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "context/launcher_context.h"
#include "ui/dialogs/answer_form.h"
#include "update/pipeline.h"

namespace vht::ui {

// The folder the game goes into below the chosen `parent` folder.
std::string InstallFolderIn(const std::string& parent);

class SetupPathForm : public AnswerForm {
 public:
  SetupPathForm(LauncherContext& context, PipelinePoster poster, std::function<void(int)> completion);
  std::string SkinFolder() const override { return "setup"; }
  std::string SkinFile() const override { return "skin.xml"; }
  std::string WindowClassName() const override { return "SetupPathForm"; }

  // Shows the install folder below `parent` with its space lines; with `save` it also
  // becomes the game folder. A file system whose free space cannot be read is refused
  // with a notice and changes nothing.
  void ShowFolder(const std::string& parent, bool save);

 protected:
  void OnInitWindow() override;
  bool OnEvent(const kit::Event& event) override;

 private:
  void ShowInstallFolder(const std::string& folder, int64_t freeBytes);
  void ChangeFolder();

  LauncherContext& context_;
  PipelinePoster poster_;
};

// Opens the dialog owned by `owner` (disabled while it is open), centred over it.
void OpenSetupPathForm(kit::Window& owner, LauncherContext& context, PipelinePoster poster,
                       std::function<void(int confirmed)> completion);

}  // namespace vht::ui
