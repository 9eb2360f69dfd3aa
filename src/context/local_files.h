// The names of the launcher's local files and folders: its executables, the folders
// below the launcher folder, the files of the save folder, the version maps and the
// names the launcher and the game use in the runtime folder. Every
// layer above the context takes them from here; the texts are fixed because stored
// folders and the servers' trees use them.
#pragma once

namespace vht {

// Executables.
inline constexpr char kLauncherExecutable[] = "launcher";
// The copy of the launcher that replaces the launcher after a self-update.
inline constexpr char kReplacerExecutable[] = "launcher_temp";

// A launcher without a version map, and a map written without a version, say this.
inline constexpr char kDefaultVersion[] = "1.0.0";

// The folder the game is installed into, below the folder the player picks.
inline constexpr char kInstallFolderName[] = "Varnholt Game";

// Folders below the launcher folder.
inline constexpr char kSaveFolderName[] = "save";
inline constexpr char kUpdateFolderName[] = "update";
inline constexpr char kPreDownloadFolderName[] = "predownload";  // below the update folder
inline constexpr char kExceptionFolderName[] = "exception";
inline constexpr char kDependenceFolderName[] = "dependence";

// Files of the save folder.
inline constexpr char kUserSettingsFile[] = "EnvConfig.json";
inline constexpr char kEnvironmentFile[] = "setting.json";
inline constexpr char kDownloadLogFile[] = "Log.json";
inline constexpr char kExtraConfigFile[] = "extra_config.txt";
inline constexpr char kGidFile[] = "gid.txt";
// What the gate hands the game; copied into the game's save folder before each start.
inline constexpr char kTransToGameFile[] = "TransToGame";

// Version maps: the launcher's in its folder, the game's in the game folder, the
// pre-downloaded release's in its folder; "tmp_" copies hold a fetched map until its
// update is complete.
inline constexpr char kLauncherMapFile[] = "launcher_version_map.txt";
inline constexpr char kTempLauncherMapFile[] = "tmp_launcher_version_map.txt";
inline constexpr char kDependenceMapFile[] = "dependence_version_map.txt";
inline constexpr char kGameMapFile[] = "version_map.txt";
inline constexpr char kTempGameMapFile[] = "tmp_version_map.txt";
inline constexpr char kPreDownloadMapFile[] = "predownload_version_map.txt";
inline constexpr char kTempPreDownloadMapFile[] = "tmp_predownload_version_map.txt";

// The launcher's instance lock and message endpoint in the per-user runtime folder
// (the game's names are the game process control's).
inline constexpr char kLauncherInstanceName[] = "_VHT_LAUNCHER_";

// The resource pack beside the launcher, and an updated one waiting in the update folder.
inline constexpr char kResourcePackFile[] = "resources.zip";
inline constexpr char kPendingResourcePackFile[] = "tmp_resources.zip";

}  // namespace vht
