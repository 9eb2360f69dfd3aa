#include "platform/autostart.h"

#include "base/file_util.h"
#include "platform/user_folders.h"

namespace vht::platform {
namespace {

constexpr char kEntryName[] = "VHTLauncher.desktop";

std::string EntryPath() { return AutostartFolder() + "/" + kEntryName; }

// Quotes an argument for the Exec key of a desktop entry.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The Exec value itself is a desktop-entry string: backslashes are doubled again and
  // "%", which starts a field code there, is written as "%%".
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\' || c == '%') escaped += c;
    escaped += c;
  }
  return escaped;
}

std::string EntryText(const std::string& executable) {
  return "[Desktop Entry]\nType=Application\nName=Varnholt Launcher\nExec=" +
         QuoteExecArgument(executable) + "\nX-VHT-Target=" + executable +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace

int WriteAutostartEntry(const std::string& executable) {
  // A line break in the path would add lines of its own to the entry.
  if (executable.find_first_of("\r\n") != std::string::npos) return -1;
  std::string current;
  if (ReadWholeFile(EntryPath(), &current) && current == EntryText(executable)) return 0;
  CreateDirectoryTree(AutostartFolder());
  return WriteFileAtomic(EntryPath(), EntryText(executable)) ? 1 : -1;
}

void RemoveAutostartEntry() { RemoveFile(EntryPath()); }

std::string AutostartEntryTarget() {
  std::string text;
  if (!ReadWholeFile(EntryPath(), &text)) return {};
  const std::string key = "\nX-VHT-Target=";
  auto at = text.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace vht::platform
