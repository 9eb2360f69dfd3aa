// The manager's life, its base-URL lists, and the one-shot requests it hands to the
// request client.
#include "net/download_manager.h"

#include <algorithm>

#include "base/file_util.h"
#include "base/tick.h"

namespace vht::net {
namespace {

// More transfers at once than this help no server.
constexpr int kMostTransfers = 64;

}  // namespace

DownloadManager::DownloadManager() : reporter_(*this) {}

DownloadManager::~DownloadManager() {
  if (multi_) Shutdown();
}

void DownloadManager::Init(NetEnvironment env) {
  EnsureCurlInitialised();
  env_ = std::move(env);
  env_.maxTransfers = std::clamp(env_.maxTransfers, 1, kMostTransfers);
  gateBaseUrls_ = env_.gateUrls.empty() ? env_.builtinGateUrls : env_.gateUrls;
  outbox_.SetUrls(env_.trackUrl.empty() ? env_.builtinTrackUrl : env_.trackUrl, env_.attributionUrl);
  multi_.reset(curl_multi_init());
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  checker_.SetNotify([this] { curl_multi_wakeup(multi_.get()); });
  running_ = true;
  retriesPerUrl_ = 3;
  speed_.Configure(env_.maxTransfers);
  speed_.StartJob(JobMode::kNormal, TickCount());
  requests_.SetCaFile(env_.caFile);
  requests_.SetStallSeconds(env_.stallSeconds);
  requests_.ForgetReportAnswer();
  FillHandlePool();
  trace_.Reset(JoinPath(env_.saveFolder, "dltrace.log"));
}

void DownloadManager::Shutdown() {
  running_ = false;
  CancelAll(JobMode::kNormal);
  // The check threads wake the multi handle; they end before it goes.
  checker_.Stop();
  outbox_.Clear();
  handlePool_.clear();
  for (CURL* handle : allHandles_) curl_easy_cleanup(handle);
  allHandles_.clear();
  multi_.reset();
}

std::vector<std::string> DownloadManager::ContentUrlsFor(const std::vector<std::string>& fromGate) const {
  return env_.dlcUrls.empty() ? fromGate : env_.dlcUrls;
}

bool DownloadManager::DownloadMemory(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                                     const std::string& postBody, const MemoryLoadedCallback& onLoaded,
                                     int32_t requestId) {
  return requests_.DownloadMemory({baseUrls, retriesPerUrl_}, remotePath, postBody, onLoaded, requestId);
}

bool DownloadManager::ProbeFile(const std::vector<std::string>& baseUrls, const std::string& remotePath,
                                const std::string& postBody, const ProbeCallback& onProbed,
                                int32_t requestId) {
  return requests_.ProbeFile({baseUrls, retriesPerUrl_}, remotePath, postBody, onProbed, requestId);
}

TransferLog DownloadManager::LoadTransferLog() const {
  return env_.loadTransferLog ? env_.loadTransferLog() : TransferLog{};
}

void DownloadManager::StoreTransferLog(const TransferLog& log) const {
  if (env_.storeTransferLog) env_.storeTransferLog(log);
}

}  // namespace vht::net
