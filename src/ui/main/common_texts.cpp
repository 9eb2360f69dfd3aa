/*
 * Loads the common configuration for the start-up channel and the toolkit's current language, then
 * moves the titles and links into the context and copies the menu entries.
 */
#include "ui/main/common_texts.h"

#include "kit/common_config.h"
#include "kit/resources.h"

namespace vht::ui {

bool LoadLauncherCommonConfig(LauncherContext& context) {
  kit::CommonConfig config;
  if (!kit::LoadCommonConfig(context.Startup().channel, kit::Resources::Instance().LanguageCode(), &config)) {
    return false;
  }
  context.ui.titles = std::move(config.titles);
  context.ui.links = std::move(config.links);
  // Cleared first, so a reload replaces the entries instead of appending to them.
  context.ui.menuEntries.clear();
  for (const kit::MenuEntry& entry : config.menuEntries) {
    context.ui.menuEntries.push_back({entry.normalImage, entry.hotImage, entry.tooltipKey, entry.linkKey});
  }
  return true;
}

}  // namespace vht::ui
