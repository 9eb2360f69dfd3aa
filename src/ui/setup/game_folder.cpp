#include "ui/setup/game_folder.h"

#include "context/window_messages.h"
#include "kit/label.h"
#include "kit/window.h"
#include "update/installed_versions.h"

namespace vht::ui {

void StoreGameFolder(LauncherContext& context, const PipelinePoster& poster, const std::string& folder) {
  context.StoreGamePath(folder);
  // The refresh follows the reload, so the main window reads the new version; without
  // a running pipeline there is nothing to reload.
  const bool queued = poster.Post([](Pipeline& pipeline) {
    ReloadGameVersion(pipeline.context());
    pipeline.context().PostToMainWindow(kMsgRefreshStatus, 0, 0);
  });
  if (!queued) context.PostToMainWindow(kMsgRefreshStatus, 0, 0);
}

void ShowFolderPath(kit::Label* label, const std::string& folder) {
  if (!label) return;
  const QString text = QString::fromStdString(folder);
  const bool rightToLeft = label->GetWindow() && label->GetWindow()->IsRightToLeft();
  label->SetText(rightToLeft ? kit::KeepLeftToRight(text) : text);
}

}  // namespace vht::ui
