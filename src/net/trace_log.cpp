#include "net/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "base/file_util.h"

namespace vht::net {

void TraceLog::Reset(const std::string& path) {
  path_ = path;
  CreateParentFolders(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

void TraceLog::Append(const std::string& line) const {
  if (path_.empty()) return;
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace vht::net
