// The launcher's place in the desktop's application menu: the entry
// "net.varnholt.Launcher.desktop" in the per-user applications folder (applications/
// in $XDG_DATA_HOME, else ~/.local/share) that runs the launcher's executable, and its
// icon of the same name in the per-user hicolor theme, one PNG per size. The name is
// the one the AppStream metainfo in resources/desktop/ launches. Files are written
// whole through the Env; any thread, one at a time.
#pragma once

#include <string>
#include <vector>

namespace vht::platform {

// The entry's file name (without ".desktop") and the icon's name.
inline constexpr char kDesktopIconName[] = "net.varnholt.Launcher";
// The hicolor sizes the icon is written in.
inline constexpr int kDesktopIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

struct DesktopIcon {
  int size = 0;     // pixels a side
  std::string png;  // the PNG file's bytes
};

std::string DesktopEntryPath();
std::string DesktopIconPath(int size);
// Whether the entry runs exactly `executable` and the icon is there in every size.
bool IsDesktopEntryCurrent(const std::string& executable);
// Writes the entry for `executable` and the icons; false when the path cannot stand
// in an entry (a line break) or a file could not be written.
bool WriteDesktopEntry(const std::string& executable, const std::vector<DesktopIcon>& icons);
// Points an existing entry at `executable` when the launcher it runs is gone (it moved
// there); nothing happens without an entry (the player never started the launcher's
// windows) or while the entry's launcher is still in place (another installation).
void MoveDesktopEntry(const std::string& executable);
// Removes the entry and the icons; true when none is left.
bool RemoveDesktopEntry();

}  // namespace vht::platform
