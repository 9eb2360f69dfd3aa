// The common configuration of the pack (common_config*.json in the theme folder):
// per-language title lines, links and the menu entries of the main window, plus
// "OverwriteStrings", which patches the loaded language table for this run. Values
// for the current language fall back to "en". UI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vht::kit {

struct MenuEntry {
  std::string normalImage;
  std::string hotImage;
  std::string tooltipKey;
  std::string linkKey;
};

struct CommonConfig {
  std::map<std::string, std::string> titles;  // "title_main", "title_sub" (UTF-8)
  std::map<std::string, std::string> links;   // "Privacy", "Service", "FAQ", "Forum_<name>"
  std::vector<MenuEntry> menuEntries;
};

// Reads "common_config_<channelSuffix>.json", else "common_config.json". False when
// neither can be read and parsed; `config` is then left as it was.
bool LoadCommonConfig(const std::string& channelSuffix, const std::string& languageCode,
                      CommonConfig* config);

}  // namespace vht::kit
