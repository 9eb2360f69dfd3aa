// The manager's life, its base-URL lists and the blocking one-shot requests.
#include "net/download_manager.h"

#include <new>

#include "base/file_util.h"
#include "base/json_util.h"
#include "net/url_rules.h"

namespace vht::net {
namespace {

constexpr char kRefusedPath[] = "refused remote path:";

// Appends to `buffer`; 0 (which stops the transfer) when it cannot grow.
size_t Append(std::string* buffer, const char* data, size_t n) {
  try {
    buffer->append(data, n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return n;
}

size_t AppendToString(char* data, size_t size, size_t count, void* userdata) {
  return Append(static_cast<std::string*>(userdata), data, size * count);
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// Aborts a blocking request once the manager stops running.
int AbortWhenStopped(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(userdata)->load() ? 0 : 1;
}

struct MemoryBuffer {
  const std::atomic<bool>* running;
  std::string data;
};

// Stops the transfer once the manager stops running.
size_t AppendWhileRunning(char* data, size_t size, size_t count, void* userdata) {
  auto* buffer = static_cast<MemoryBuffer*>(userdata);
  return buffer->running->load() ? Append(&buffer->data, data, size * count) : 0;
}

long ResponseCode(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace

DownloadManager& DownloadManager::Instance() {
  static DownloadManager instance;
  return instance;
}

DownloadManager::DownloadManager() : reporter_(*this) {}

DownloadManager::~DownloadManager() {
  if (multi_) Shutdown();
}

void DownloadManager::Init(NetEnvironment env) {
  EnsureCurlInitialised();
  env_ = std::move(env);
  attributionUrl_ = env_.attributionUrl;
  gateBaseUrls_ = env_.gateUrls.empty() ? env_.builtinGateUrls : env_.gateUrls;
  trackUrl_ = env_.trackUrl.empty() ? env_.builtinTrackUrl : env_.trackUrl;
  multi_.reset(curl_multi_init());
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  running_ = true;
  paused_ = false;
  retriesPerUrl_ = 3;
  limitMode_ = 0;
  responseBuffer_.clear();
  FillHandlePool();
  trace_.Reset(JoinPath(env_.saveFolder, "dltrace.log"));
}

void DownloadManager::Shutdown() {
  running_ = false;
  paused_ = true;
  CancelAll(0);
  reportQueue_.clear();
  handlePool_.clear();
  for (CURL* handle : allHandles_) curl_easy_cleanup(handle);
  allHandles_.clear();
  multi_.reset();
}

void DownloadManager::SetContentUrls(const std::vector<std::string>& fallback) {
  contentBaseUrls_ = env_.dlcUrls.empty() ? fallback : env_.dlcUrls;
}

template <typename Attempt>
void DownloadManager::WalkBaseUrls(Attempt attempt) {
  const std::vector<std::string> bases = activeBaseUrls_;
  int32_t tries = 0;
  for (size_t i = 0; i < bases.size() && running_;) {
    if (attempt(bases[i])) return;
    if (++tries >= retriesPerUrl_) {
      tries = 0;
      ++i;
    }
  }
}

EasyHandle DownloadManager::NewRequestHandle(const std::string& url,
                                             const std::string& postBody) {
  EasyHandle handle = NewSafeEasyHandle(env_.caFile);
  if (!handle) return handle;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopped);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &running_);
  if (!postBody.empty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody.c_str());
  }
  return handle;
}

bool DownloadManager::DownloadMemory(const std::string& remotePath, const std::string& postBody,
                                     const MemoryLoadedCallback& onLoaded, int32_t requestId) {
  const std::string name = JoinUrl(remotePath, postBody);
  if (activeBaseUrls_.empty()) {
    if (onLoaded) onLoaded(requestId, -1, name, std::string_view(), "DownloadMemory URL is empty");
    return false;
  }
  if (!IsSafeRemotePath(remotePath)) {
    if (onLoaded) onLoaded(requestId, -2, name, std::string_view(), kRefusedPath + remotePath);
    return true;
  }
  int32_t code = -2;
  std::string message;
  MemoryBuffer buffer{&running_, {}};
  WalkBaseUrls([&](const std::string& base) {
    buffer.data.clear();
    EasyHandle handle = NewRequestHandle(JoinUrl(base, remotePath), postBody);
    if (!handle) {
      message = "curl_easy_init failed";
      return false;
    }
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &AppendWhileRunning);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &buffer);
    CURLcode result = curl_easy_perform(handle.get());
    long status = ResponseCode(handle.get());
    Json::Value document;
    if (result == CURLE_OK && status == 200 && ParseJson(buffer.data, &document)) {
      code = 0;
      message.clear();
      return true;
    }
    code = -2;
    message = result != CURLE_OK ? curl_easy_strerror(result) : std::to_string(status);
    return false;
  });
  if (onLoaded && running_) onLoaded(requestId, code, name, buffer.data, message);
  return true;
}

bool DownloadManager::ProbeFile(const std::string& remotePath, const std::string& postBody,
                                const ProbeCallback& onProbed, int32_t requestId) {
  if (activeBaseUrls_.empty()) return false;
  const std::string name = JoinUrl(remotePath, postBody);
  if (!IsSafeRemotePath(remotePath)) {
    if (onProbed) onProbed(requestId, -2, name, false, kRefusedPath + remotePath);
    return true;
  }
  int32_t code = -2;
  bool found = false;
  std::string message;
  WalkBaseUrls([&](const std::string& base) {
    EasyHandle handle = NewRequestHandle(JoinUrl(base, remotePath), postBody);
    if (!handle) {
      message = "curl_easy_init failed";
      return false;
    }
    curl_easy_setopt(handle.get(), CURLOPT_RANGE, "0-0");
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &Discard);
    CURLcode result = curl_easy_perform(handle.get());
    long status = ResponseCode(handle.get());
    if (result == CURLE_REMOTE_FILE_NOT_FOUND || (result == CURLE_OK && status == 404)) {
      code = 0;
      found = false;
      return true;
    }
    if (result == CURLE_OK && (status == 200 || status == 206)) {
      code = 0;
      found = true;
      message.clear();
      return true;
    }
    code = -2;
    message = curl_easy_strerror(result);
    return false;
  });
  if (onProbed && running_) onProbed(requestId, code, name, found, message);
  return true;
}

void DownloadManager::SendReport(const std::string& body, const std::string& url) {
  EasyHandle handle = NewSafeEasyHandle(env_.caFile);
  if (!handle) return;
  CURL* h = handle.get();
  HeaderList headers(curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8"));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  std::string address = url;
  if (url == attributionUrl_) {
    address += "?" + body;
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  }
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  responseBuffer_.clear();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &responseBuffer_);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 6L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 6L);
  curl_easy_perform(h);
}

void DownloadManager::PostReport(const std::string& body, const std::string& url,
                                 bool immediate) {
  if (immediate) {
    SendReport(body, url);
  } else {
    reportQueue_[url].push_back(body);
    if (reportQueuedHook_) reportQueuedHook_();
  }
}

bool DownloadManager::HasQueuedReports() const {
  for (const auto& [url, bodies] : reportQueue_) {
    if (!bodies.empty()) return true;
  }
  return false;
}

void DownloadManager::SendNextQueuedReport() {
  for (auto& [url, bodies] : reportQueue_) {
    if (bodies.empty()) continue;
    std::string body = std::move(bodies.front());
    bodies.pop_front();
    SendReport(body, url);
    return;
  }
}

TransferLog DownloadManager::LoadTransferLog() const {
  return env_.loadTransferLog ? env_.loadTransferLog() : TransferLog{};
}

void DownloadManager::StoreTransferLog(const TransferLog& log) const {
  if (env_.storeTransferLog) env_.storeTransferLog(log);
}

void DownloadManager::Post(uint32_t msg, uint64_t wParam, int64_t lParam) const {
  if (env_.postToMainWindow) env_.postToMainWindow(msg, wParam, lParam);
}

}  // namespace vht::net
