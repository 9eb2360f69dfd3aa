// The start-with-the-session switch: an XDG autostart entry "VHTLauncher.desktop" in
// the per-user autostart folder that runs the launcher's executable.
#pragma once

#include <string>

namespace vht::platform {

// 0 when the entry already runs exactly `executable`, 1 when it was written,
// -1 when it could not be written.
int WriteAutostartEntry(const std::string& executable);
void RemoveAutostartEntry();
// The executable the entry runs, or empty when there is no entry.
std::string AutostartEntryTarget();

}  // namespace vht::platform
