// How request URLs are formed: joining a base URL and a relative path, refusing remote
// paths that would climb out of their base folder, and encoding query values. Pure
// functions, usable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vht::net {

// Empty base gives `path`; a base ending in "/" gives base + path; otherwise base + "/" +
// path. A path that begins with "/" is not trimmed. Characters that may not stand in a
// URL path (spaces, "%", "#", non-ASCII bytes…) are percent-encoded before any "?".
std::string JoinUrl(std::string_view base, std::string_view path);

// True when the part of `remotePath` before any "?" stays below its base folder: not
// empty, not absolute, no backslash and no empty, "." or ".." component.
bool IsSafeRemotePath(std::string_view remotePath);

// Percent-encodes everything except the unreserved characters of RFC 3986.
std::string UrlEncode(std::string_view value);

}  // namespace vht::net
