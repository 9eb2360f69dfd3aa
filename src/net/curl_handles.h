// libcurl set-up shared by every request: the one-time global initialisation, owning
// wrappers for easy and multi handles, and the options every handle carries — peers and
// host names verified (optionally against a private CA bundle), only http and https,
// also after redirects, never from https down to http, and no signals. Used on the
// worker thread.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace vht::net {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleDeleter>;

struct MultiHandleDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Calls curl_global_init once per process; safe from any thread.
void EnsureCurlInitialised();

// A new easy handle with the safe options set; null when libcurl cannot make one.
EasyHandle NewSafeEasyHandle(const std::string& caFile);

// Points `handle` at `url`. Redirects from an https address stay on https, so that what
// was asked for over TLS never travels in clear; from http they may go to either.
void SetRequestUrl(CURL* handle, const std::string& url);

}  // namespace vht::net
