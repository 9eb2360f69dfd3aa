// The update lists a launcher update leaves in the update folder: "cef_update.txt"
// (browser-runtime files to move into the launcher folder) and "font_update.txt"
// (fonts to install). Each is a JSON array of names relative to the update folder;
// a list is consumed once everything it names has been moved, and kept otherwise so
// that the next start tries again. Called by the replace mode and the font start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vht::system {

inline constexpr char kBrowserRuntimeListFile[] = "cef_update.txt";
inline constexpr char kFontListFile[] = "font_update.txt";

struct UpdateListFolders {
  std::string updateFolder = "./update";
  std::string launcherFolder = ".";
  std::string fontFolder;  // the per-user font folder when empty
  // When set, a listed file moves only when this accepts it (its name and the path of
  // the file in the update folder; the replace mode checks the digest the launcher's
  // new map names). A refused file is removed and its list kept.
  std::function<bool(const std::string& name, const std::string& source)> accepts;
};

// Writes a list (a JSON array of the names, one tab of indentation), replacing it.
bool WriteUpdateList(const std::string& path, const std::vector<std::string>& names);

// Both return whether the list was present and fully applied.
bool ApplyBrowserRuntimeUpdate(const UpdateListFolders& folders = {});
bool ApplyFontUpdate(const UpdateListFolders& folders = {});

}  // namespace vht::system
