// The "start with the session" choice of the settings window.
#pragma once

#include <string>

namespace vht::system {

// Enabling writes the autostart entry for `executable` and answers whether the entry
// is in place; disabling removes it and answers false. The answer is what the
// settings store.
bool SetAutostart(bool enabled, const std::string& executable);

}  // namespace vht::system
