/*
 * Installs the launcher's application-menu entry and its icons under the per-user data folder, and
 * checks, repoints or removes them. The entry's text comes only from EntryText, so comparing a
 * file with EntryText(executable) tells whether it is current. X-VHT-Target holds the raw
 * executable so MoveDesktopEntry can check whether the launcher it names still exists.
 */
#include "platform/desktop_entry.h"

#include "base/file_util.h"
#include "platform/linux/desktop_file_text.h"
#include "platform/user_folders.h"

namespace vht::platform {
namespace {

std::string ApplicationsFolder() { return UserDataFolder() + "/applications"; }

// Example: size 48 gives "<data folder>/icons/hicolor/48x48/apps".
std::string IconFolder(int size) {
  const std::string side = std::to_string(size);
  return UserDataFolder() + "/icons/hicolor/" + side + "x" + side + "/apps";
}

std::string EntryText(const std::string& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Varnholt Launcher\n"
         "GenericName=Game Launcher\n"
         "Comment=Install, update and start Varnholt\n"
         "Exec=" + QuoteExecArgument(executable) + "\n"
         "Icon=" + kDesktopIconName + "\n"
         "Terminal=false\n"
         "Categories=Game;\n"
         "Keywords=Varnholt;game;launcher;update;\n"
         "X-VHT-Target=" + executable + "\n";
}

bool AllIconsPresent() {
  for (int size : kDesktopIconSizes) {
    if (!FileExists(DesktopIconPath(size))) return false;
  }
  return true;
}

bool WriteEntryText(const std::string& executable) {
  CreateDirectoryTree(ApplicationsFolder());
  return WriteFileAtomic(DesktopEntryPath(), EntryText(executable));
}

}  // namespace

std::string DesktopEntryPath() { return ApplicationsFolder() + "/" + kDesktopIconName + ".desktop"; }

std::string DesktopIconPath(int size) { return IconFolder(size) + "/" + kDesktopIconName + ".png"; }

bool IsDesktopEntryCurrent(const std::string& executable) {
  std::string text;
  return ReadWholeFile(DesktopEntryPath(), &text) && text == EntryText(executable) && AllIconsPresent();
}

bool WriteDesktopEntry(const std::string& executable, const std::vector<DesktopIcon>& icons) {
  if (!FitsDesktopFile(executable)) return false;
  for (const DesktopIcon& icon : icons) {
    CreateDirectoryTree(IconFolder(icon.size));
    // Stops at the first icon that fails, before the entry is written; icons written so far stay
    // in place.
    if (!WriteFileAtomic(DesktopIconPath(icon.size), icon.png)) return false;
  }
  // The entry last: a menu that shows it finds its icon.
  return WriteEntryText(executable);
}

void MoveDesktopEntry(const std::string& executable) {
  std::string text;
  if (!ReadWholeFile(DesktopEntryPath(), &text) || !FitsDesktopFile(executable)) return;
  // Nothing to do when the entry already runs `executable` or when the launcher it names is still
  // there.
  if (text == EntryText(executable) || FileExists(DesktopFileValue(text, "X-VHT-Target"))) return;
  WriteEntryText(executable);
}

bool RemoveDesktopEntry() {
  // A file counts as gone when removing it succeeded or it was not there to begin with.
  bool removed = RemoveFile(DesktopEntryPath()) || !FileExists(DesktopEntryPath());
  for (int size : kDesktopIconSizes) {
    // RemoveFile comes first in the expression, so every icon is still tried after an earlier
    // failure.
    removed = (RemoveFile(DesktopIconPath(size)) || !FileExists(DesktopIconPath(size))) && removed;
  }
  return removed;
}

}  // namespace vht::platform
