/*
 * Reads and writes the download statistics as a flat JSON object with five keys.
 */
#include "context/download_log.h"

#include "base/json_util.h"

namespace vht {

bool LoadDownloadLog(const std::string& path, DownloadLog* log) {
  Json::Value root;
  // A missing or unreadable file returns false before any field is touched.
  if (!ReadJsonFile(path, &root)) return false;
  TakeBool(root, "firstInstall", &log->firstInstall);
  TakeInt64(root, "downloadSize", &log->downloadSize);
  TakeInt64(root, "downloadSpeed", &log->downloadSpeed);
  TakeInt64(root, "downloadTime", &log->downloadTime);
  TakeString(root, "downloadVersion", &log->downloadVersion);
  return true;
}

bool SaveDownloadLog(const std::string& path, const DownloadLog& log) {
  Json::Value root(Json::objectValue);
  root["firstInstall"] = log.firstInstall;
  // The size, speed and time are stored as explicit 64-bit JSON integers.
  root["downloadSize"] = Json::Int64(log.downloadSize);
  root["downloadSpeed"] = Json::Int64(log.downloadSpeed);
  root["downloadTime"] = Json::Int64(log.downloadTime);
  root["downloadVersion"] = log.downloadVersion;
  return WriteJsonFile(path, root);
}

}  // namespace vht
