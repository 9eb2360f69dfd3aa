/*
 * Checks relative paths component by component, and names character by character.
 */
#include "base/relative_path.h"

namespace vht {

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return false;
  // A second character ':' is refused, as in a drive prefix such as "C:x".
  if (path.size() >= 2 && path[1] == ':') return false;
  size_t start = 0;
  // start runs up to size(), so a trailing '/' yields an empty last part and is refused, as is
  // "a//b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsPlainName(std::string_view name, size_t maxLength) {
  if (name.empty() || name.size() > maxLength || name.front() == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

}  // namespace vht
