#include "net/url_rules.h"

#include "base/relative_path.h"

namespace vht::net {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Characters a path segment may carry as they are, besides the unreserved ones.
bool IsPathCharacter(unsigned char c) {
  return c == '/' || c == ':' || c == '@' || std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

void AppendEncoded(unsigned char c, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += '%';
  *out += kHex[c >> 4];
  *out += kHex[c & 15];
}

}  // namespace

std::string JoinUrl(std::string_view base, std::string_view path) {
  std::string url(base);
  if (!base.empty() && base.back() != '/') url += '/';
  // File names are sent as they are named: a space or a non-ASCII letter in a game file's
  // name is percent-encoded; the query a request builds itself is left alone.
  size_t query = path.find('?');
  for (unsigned char c : path.substr(0, query)) {
    if (IsUnreserved(c) || IsPathCharacter(c)) {
      url += static_cast<char>(c);
    } else {
      AppendEncoded(c, &url);
    }
  }
  if (query != std::string_view::npos) url += path.substr(query);
  return url;
}

bool IsSafeRemotePath(std::string_view remotePath) {
  return IsSafeRelativePath(remotePath.substr(0, remotePath.find('?')));
}

std::string UrlEncode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEncoded(c, &out);
    }
  }
  return out;
}

}  // namespace vht::net
