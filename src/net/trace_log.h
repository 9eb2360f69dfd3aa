// The transfer trace: one line per transfer anomaly in dltrace.log of the save folder,
// for people diagnosing a player's download. Emptied when the download manager starts;
// nothing reads it back. Written on the worker thread only.
#pragma once

#include <string>

namespace vht::net {

class TraceLog {
 public:
  // Points the log at `path` and empties (or creates) it.
  void Reset(const std::string& path);
  // Appends `line` and a "\n"; a file that cannot be opened is skipped silently.
  void Append(const std::string& line) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vht::net
