// Removing the running executable, the replacer's last act. Linux allows unlinking
// a running program; the process keeps running until it exits.
#pragma once

#include <string>

namespace vht::platform {

bool DeleteRunningExecutable();

}  // namespace vht::platform
