#include "platform/open_url.h"

#include <algorithm>
#include <cctype>

#include "platform/process.h"

namespace vht::platform {

bool IsWebLink(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool OpenWebLink(const std::string& url) {
  return IsWebLink(url) && StartProcess("xdg-open", {url}, {}) > 0;
}

}  // namespace vht::platform
