#include "platform/linux/desktop_file_text.h"

namespace vht::platform {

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

std::string DesktopFileValue(const std::string& text, const std::string& key) {
  const std::string line = "\n" + key + "=";
  auto at = text.find(line);
  if (at == std::string::npos) return {};
  at += line.size();
  return text.substr(at, text.find('\n', at) - at);
}

bool FitsDesktopFile(const std::string& path) { return path.find_first_of("\r\n") == std::string::npos; }

}  // namespace vht::platform
