/*
 * Writes, removes and reads back the per-user autostart entry. The executable goes in twice:
 * quoted in Exec for the session to run, and raw in X-VHT-Target, which AutostartEntryTarget reads
 * back without having to undo the quoting.
 */
#include "platform/autostart.h"

#include "base/file_util.h"
#include "platform/linux/desktop_file_text.h"
#include "platform/user_folders.h"

namespace vht::platform {
namespace {

constexpr char kEntryName[] = "VHTLauncher.desktop";

std::string EntryPath() { return AutostartFolder() + "/" + kEntryName; }

std::string EntryText(const std::string& executable) {
  return "[Desktop Entry]\nType=Application\nName=Varnholt Launcher\nExec=" +
         QuoteExecArgument(executable) + "\nX-VHT-Target=" + executable +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

int WriteAutostartEntry(const std::string& executable) {
  if (!FitsDesktopFile(executable)) return -1;
  std::string current;
  // The whole text is compared, so any difference in executable or template leads to a rewrite; a
  // missing or unreadable entry is rewritten too.
  if (ReadWholeFile(EntryPath(), &current) && current == EntryText(executable)) return 0;
  CreateDirectoryTree(AutostartFolder());
  return WriteFileAtomic(EntryPath(), EntryText(executable)) ? 1 : -1;
}

void RemoveAutostartEntry() { RemoveFile(EntryPath()); }

std::string AutostartEntryTarget() {
  std::string text;
  return ReadWholeFile(EntryPath(), &text) ? DesktopFileValue(text, "X-VHT-Target") : std::string();
}

}  // namespace vht::platform
