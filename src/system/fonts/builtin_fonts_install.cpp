/*
 * Installs the built-in fonts into the per-user font folder, then applies any pending font update
 * list to that same folder. Removal deletes the built-in files from that folder.
 */
#include "platform/user_folders.h"
#include "system/fonts/builtin_fonts.h"
#include "system/update_lists.h"

namespace vht::system {

FontInstallResult InstallBuiltinFonts(bool textModeGiven, const std::string& textMode) {
  FontInstallResult result;
  result.folder = platform::UserFontFolder();
  // An empty folder or a failed write returns early, before `installed` is set and before the font
  // list is applied.
  if (result.folder.empty() || !WriteMissingBuiltinFonts(result.folder)) return result;
  UpdateListFolders folders;
  folders.fontFolder = result.folder;
  ApplyFontUpdate(folders);
  result.installed = true;
  result.textAntiAlias = TextAntiAliasFor(textModeGiven, textMode);
  return result;
}

void RemoveBuiltinFonts() {
  const std::string folder = platform::UserFontFolder();
  if (!folder.empty()) RemoveBuiltinFontFiles(folder);
}

}  // namespace vht::system
