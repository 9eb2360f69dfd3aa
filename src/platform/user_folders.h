// Per-user folders outside the launcher's own folder.
#pragma once

#include <string>

namespace vht::platform {

// $XDG_RUNTIME_DIR/varnholt, else /tmp/varnholt-<uid>; created with mode 0700 and
// refused (empty) when it exists but belongs to someone else or is open to others.
std::string RuntimeFolder();
// The per-user data folder ($XDG_DATA_HOME, else ~/.local/share).
std::string UserDataFolder();
// The per-user font folder (fonts/ in the data folder).
std::string UserFontFolder();
// The per-user autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
std::string AutostartFolder();

}  // namespace vht::platform
