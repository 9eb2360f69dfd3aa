/*
 * Classifies the launcher's files and handles the waiting map, whose presence marks a launcher
 * update not yet completed. RestorePendingLauncherWork raises the exit flags again for files still
 * waiting in the update folder. DropPendingLauncherWork deletes those files and clears the flags.
 * CompleteLauncherUpdate installs the waiting files, each only when it has the waiting map's
 * digest and passes the signed-record check. It then promotes the waiting map over the launcher
 * map only when every listed file matches.
 */
#include "update/launcher_files.h"

#include "base/file_util.h"
#include "base/md5.h"
#include "context/local_files.h"
#include "system/update_lists.h"
#include "update/release_guard.h"
#include "update/self_replacement.h"

namespace vht {
namespace {

std::string WaitingMapPath(const std::string& base) { return JoinPath(base, kTempLauncherMapFile); }

// The waiting map's digest for `name`, or empty.
std::string WantedMd5(const VersionMap& map, const std::string& name) {
  auto it = map.find(name);
  // The version key's entry names no file, so it gives empty, as an absent name does.
  return it == map.end() || name == kVersionKey ? std::string() : it->second.md5;
}

}  // namespace

LauncherFileKind KindOfLauncherFile(const std::string& path) {
  if (path == kLauncherExecutable) return LauncherFileKind::kExecutable;
  // rfind at position 0 is a prefix test: "cefsharp.dll" counts, "bin/cef.dll" does not.
  if (path.rfind("cef", 0) == 0) return LauncherFileKind::kBrowserRuntime;
  const size_t at = path.find(".ttf");
  // For "a.ttf", ".ttf" is found at 1 and 1+4 equals 5, so it is a font. For "x.ttf.ttf", it is
  // found at 1, 5 differs from 9, and the file is ordinary.
  if (at != std::string::npos && at + 4 == path.size()) return LauncherFileKind::kFont;
  return LauncherFileKind::kOrdinary;
}

void RestorePendingLauncherWork(const std::string& base, RunFlags* flags) {
  if (!FileExists(WaitingMapPath(base))) return;
  const std::string update = JoinPath(base, kUpdateFolderName);
  // The |= only raises flags; a flag already set is never cleared here.
  flags->replaceLauncherOnExit |= FileExists(JoinPath(update, kLauncherExecutable));
  flags->cefUpdatePending |= FileExists(JoinPath(update, system::kBrowserRuntimeListFile));
  flags->fontUpdatePending |= FileExists(JoinPath(update, system::kFontListFile));
}

void DropPendingLauncherWork(const std::string& base, RunFlags* flags) {
  const std::string update = JoinPath(base, kUpdateFolderName);
  for (const char* name : {kLauncherExecutable, system::kBrowserRuntimeListFile, system::kFontListFile}) {
    if (FileExists(JoinPath(update, name))) RemoveFile(JoinPath(update, name));
  }
  flags->replaceLauncherOnExit = flags->cefUpdatePending = flags->fontUpdatePending = false;
}

bool FolderMatchesMap(const std::string& base, const VersionMap& map) {
  for (const auto& [path, entry] : map) {
    if (path != kVersionKey && !FileHasMd5(JoinPath(base, path), entry.md5)) return false;
  }
  return true;
}

bool CompleteLauncherUpdate(const std::string& base, const std::string& source, const std::string& target) {
  VersionMap waiting;
  // Without a readable waiting map there is nothing to complete.
  if (!LoadVersionMap(WaitingMapPath(base), &waiting, nullptr)) return false;
  // With signed releases a file must also be what the accepted launcher record names.
  EnvironmentConfig environment;
  ReadEnvironmentConfig(JoinPath(JoinPath(base, kSaveFolderName), kEnvironmentFile), &environment);
  SignedFiles signedFiles;
  signedFiles.Load(environment, JoinPath(base, kLauncherRecordFile));
  auto accepts = [&waiting, &signedFiles](const std::string& name, const std::string& file) {
    return FileHasMd5(file, WantedMd5(waiting, name)) && signedFiles.CheckFile(name, file).ok();
  };
  if (!source.empty() && !target.empty()) {
    // A launcher other than the one the map names is never installed.
    if (accepts(kLauncherExecutable, source) && !InstallLauncher(source, target)) return false;
    if (FileExists(source)) RemoveFile(source);
  }
  system::UpdateListFolders folders;
  folders.updateFolder = JoinPath(base, kUpdateFolderName);
  folders.launcherFolder = base;
  folders.accepts = accepts;
  system::ApplyBrowserRuntimeUpdate(folders);
  system::ApplyFontUpdate(folders);
  // Run after the runtime and font updates, so their installed files are part of the check.
  if (!FolderMatchesMap(base, waiting)) return false;
  return MoveFileOver(WaitingMapPath(base), JoinPath(base, kLauncherMapFile));
}

}  // namespace vht
