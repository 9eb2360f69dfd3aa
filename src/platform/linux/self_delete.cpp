/*
 * Unlinks this process's own executable; false when its path is unknown or the unlink fails.
 */
#include "platform/self_delete.h"

#include <unistd.h>

#include "base/file_util.h"

namespace vht::platform {

bool DeleteRunningExecutable() {
  std::string path = ExecutablePath();
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace vht::platform
