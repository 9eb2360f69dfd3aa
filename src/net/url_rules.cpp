#include "net/url_rules.h"

#include "base/relative_path.h"

namespace vht::net {

std::string JoinUrl(std::string_view base, std::string_view path) {
  std::string url(base);
  if (!base.empty() && base.back() != '/') url += '/';
  url += path;
  return url;
}

bool IsSafeRemotePath(std::string_view remotePath) {
  return IsSafeRelativePath(remotePath.substr(0, remotePath.find('?')));
}

std::string UrlEncode(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace vht::net
