/*
 * Turns the autostart entry on or off; true only when enabling and the write returns a
 * non-negative result.
 */
#include "system/autostart_switch.h"

#include "platform/autostart.h"

namespace vht::system {

bool SetAutostart(bool enabled, const std::string& executable) {
  if (!enabled) {
    platform::RemoveAutostartEntry();
    return false;
  }
  return platform::WriteAutostartEntry(executable) >= 0;
}

}  // namespace vht::system
