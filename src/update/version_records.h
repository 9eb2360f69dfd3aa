// The twelve named version maps the pipeline holds during a run (installed, remote,
// to-fetch and patch-list maps of the launcher, the game and the pre-download).
// Created empty by the worker's start-up and erased at its end; worker thread only.
#pragma once

#include <array>
#include <map>
#include <string>

#include "update/version_map.h"

namespace vht {

inline constexpr char kLauncherPatchRecord[] = "_launcher_patch_version_";
inline constexpr char kLocalLauncherRecord[] = "_local_launcher_version_";
inline constexpr char kRemoteLauncherRecord[] = "_remote_launcher_version_";
inline constexpr char kUpdateLauncherRecord[] = "_update_launcher_version_";
inline constexpr char kGamePatchRecord[] = "_game_patch_version_";
inline constexpr char kLocalGameRecord[] = "_local_game_version_";
inline constexpr char kRemoteGameRecord[] = "_remote_game_version_";
inline constexpr char kUpdateGameRecord[] = "_update_game_version_";
inline constexpr char kPreDownloadPatchRecord[] = "_predownload_patch_version_";
inline constexpr char kLocalPreDownloadRecord[] = "_local_predownload_version_";
inline constexpr char kRemotePreDownloadRecord[] = "_remote_predownload_version_";
inline constexpr char kUpdatePreDownloadRecord[] = "_update_predownload_version_";

inline constexpr std::array<const char*, 12> kVersionRecordNames = {
    kLauncherPatchRecord,    kLocalLauncherRecord,     kRemoteLauncherRecord,
    kUpdateLauncherRecord,   kGamePatchRecord,         kLocalGameRecord,
    kRemoteGameRecord,       kUpdateGameRecord,        kPreDownloadPatchRecord,
    kLocalPreDownloadRecord, kRemotePreDownloadRecord, kUpdatePreDownloadRecord,
};

class VersionRecords {
 public:
  // Creates the twelve records, empty.
  void Create();
  void Erase() { records_.clear(); }
  bool Exists(const std::string& name) const { return records_.count(name) != 0; }
  // The record of that name; created on first use if missing.
  VersionMap& operator[](const std::string& name) { return records_[name]; }

 private:
  std::map<std::string, VersionMap> records_;
};

}  // namespace vht
