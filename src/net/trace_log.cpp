/*
 * Reopens the file for every appended line, so nothing stays open between anomalies. Reset
 * truncates once and keeps the path; until it runs, Append writes nothing.
 */
#include "net/trace_log.h"

#include <fcntl.h>

#include <filesystem>

#include "base/env.h"
#include "base/file_util.h"

namespace vht::net {

void TraceLog::Reset(const std::string& path) {
  path_ = path;
  CreateParentFolders(path);
  int fd = Env::Default()->Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) Env::Default()->Close(fd);
}

void TraceLog::Append(const std::string& line) const {
  if (path_.empty()) return;
  Env* env = Env::Default();
  int fd = env->Open(path_, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  [[maybe_unused]] ssize_t written = env->Write(fd, text.data(), text.size());
  env->Close(fd);
}

}  // namespace vht::net
