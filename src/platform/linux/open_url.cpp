#include "platform/open_url.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/process.h"

namespace vht::platform {

bool IsWebLink(const std::string& url) {
  std::string lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool OpenWebLink(const std::string& url) {
  if (!IsWebLink(url)) return false;
  int64_t pid = StartProcess("xdg-open", {url}, {});
  if (pid <= 0) return false;
  // The opener exits once it has handed the link on; reaping it leaves no zombie.
  std::thread([pid] { WaitForProcessExit(pid, 60000); }).detach();
  return true;
}

}  // namespace vht::platform
