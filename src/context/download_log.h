// The last download statistics, kept in "Log.json" in the save folder: read at
// start, accumulated by the download manager, reset when the game starts.
#pragma once

#include <cstdint>
#include <string>

namespace vht {

struct DownloadLog {
  bool firstInstall = true;
  int64_t downloadSize = 0;
  int64_t downloadSpeed = 0;
  int64_t downloadTime = 0;
  std::string downloadVersion;
};

// Key by key, like the settings; false when the file is missing or not valid JSON.
bool LoadDownloadLog(const std::string& path, DownloadLog* log);
bool SaveDownloadLog(const std::string& path, const DownloadLog& log);

}  // namespace vht
