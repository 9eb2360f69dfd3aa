#include "platform/self_delete.h"

#include <unistd.h>

#include <climits>

namespace vht::platform {

std::string RunningExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool DeleteRunningExecutable() {
  std::string path = RunningExecutablePath();
  return !path.empty() && ::unlink(path.c_str()) == 0;
}

}  // namespace vht::platform
