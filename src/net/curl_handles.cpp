/*
 * Creates libcurl easy handles after a once-only global init, with certificate checks and only
 * http and https allowed, and points them at URLs, limiting redirects to https when the URL itself
 * is https.
 */
#include "net/curl_handles.h"

#include <strings.h>

#include <mutex>

namespace vht::net {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

EasyHandle NewSafeEasyHandle(const std::string& caFile) {
  EnsureCurlInitialised();
  EasyHandle handle(curl_easy_init());
  if (!handle) return handle;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  return handle;
}

void SetRequestUrl(CURL* handle, const std::string& url) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Compared without case, so "HTTPS:" counts too; this replaces the http,https redirect setting
  // that NewSafeEasyHandle gave the handle.
  bool secure = ::strncasecmp(url.c_str(), "https:", 6) == 0;
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

}  // namespace vht::net
