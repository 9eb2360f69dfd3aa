// One-shot requests: a small JSON document fetched into memory, a probe whether a remote
// file exists, and a usage report sent once; each blocks until answered. Owned by the
// download manager and called on the worker thread; the manager's running flag may be
// cleared on any thread and stops a request at its next check.
//
// The first two walk the base-URL list, answer through their callback exactly once inside
// the call, and name a failure by one rule: libcurl's text when the transfer failed, else
// the HTTP status in digits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/curl_handles.h"
#include "net/transfer_errors.h"

namespace vht::net {

// How a report travels.
enum class ReportMethod {
  kJsonPost,  // the body is posted as a JSON document (the tracking endpoint)
  kQueryGet,  // the body is the query string of a GET (the attribution relay)
};

// Answer of DownloadMemory (an answer above 32 MiB counts as a failed attempt): code 0 success, -1 no base URL or a refused path, -2 every
// attempt failed. `url` names the request (the remote path joined with the body), not
// the address fetched; `data` is only valid during the call.
using MemoryLoadedCallback =
    std::function<void(int32_t requestId, int32_t code, const std::string& url,
                       std::string_view data, const std::string& message)>;
// Answer of ProbeFile: code 0 answered (found or not), -1 no base URL or a refused path,
// -2 every attempt failed.
using ProbeCallback = std::function<void(int32_t requestId, int32_t code, const std::string& url,
                                         bool found, const std::string& message)>;

// The base URLs a request walks, each tried `retriesPerUrl` times.
struct BaseUrlWalk {
  const std::vector<std::string>& urls;
  int32_t retriesPerUrl;
};

class RequestClient {
 public:
  explicit RequestClient(const std::atomic<bool>& running) : running_(running) {}
  RequestClient(const RequestClient&) = delete;
  RequestClient& operator=(const RequestClient&) = delete;

  void SetCaFile(std::string caFile) { caFile_ = std::move(caFile); }
  // A request that receives no byte for this long fails (its attempt is over).
  void SetStallSeconds(int seconds) { stallSeconds_ = seconds; }

  // A non-empty `postBody` makes the request a POST. Both return false when the base-URL
  // list is empty (nothing was attempted); the callback hears of it all the same.
  bool DownloadMemory(const BaseUrlWalk& walk, const std::string& remotePath,
                      const std::string& postBody, const MemoryLoadedCallback& onLoaded,
                      int32_t requestId);
  // Any file of at most `maxBytes` (a picture, say), answered when it came whole with
  // status 200; the callback and its codes are DownloadMemory's.
  bool DownloadBytes(const BaseUrlWalk& walk, const std::string& remotePath, size_t maxBytes,
                     const MemoryLoadedCallback& onLoaded, int32_t requestId);
  // Asks for the first byte; stops at the first "not found" without trying further.
  bool ProbeFile(const BaseUrlWalk& walk, const std::string& remotePath,
                 const std::string& postBody, const ProbeCallback& onProbed, int32_t requestId);
  // One attempt; the answer is kept for LastReportAnswer() and otherwise ignored.
  void SendReport(const std::string& body, const std::string& url, ReportMethod method);
  const std::string& LastReportAnswer() const { return reportAnswer_; }
  void ForgetReportAnswer() { reportAnswer_.clear(); }

 private:
  struct Outcome {
    int32_t code = kRequestFailed;
    std::string message;
  };
  // Why a request may not go out at all; nothing when it may.
  static std::optional<Outcome> Refusal(const BaseUrlWalk& walk, const std::string& remotePath,
                                        std::string_view operation);
  // What differs between a document and any file fetched into memory.
  struct MemoryFetch {
    std::string_view operation;  // for the refusal's log line
    std::string name;            // what the answer calls the request
    size_t limit = 0;            // the largest body taken
    bool wantsJson = false;      // an answer counts only when it parses
  };
  bool FetchToMemory(const BaseUrlWalk& walk, const std::string& remotePath, const std::string& postBody,
                     const MemoryFetch& fetch, const MemoryLoadedCallback& onLoaded, int32_t requestId);
  // Runs attempts until `answered(result, status)` says one was answered; `prepare` sets
  // the options that differ between the operations.
  template <typename Prepare, typename Answered>
  Outcome Walk(const BaseUrlWalk& walk, const std::string& remotePath,
               const std::string& postBody, Prepare prepare, Answered answered);
  EasyHandle NewRequestHandle(const std::string& url, const std::string& postBody) const;

  const std::atomic<bool>& running_;
  std::string caFile_;
  int stallSeconds_ = 60;
  std::string reportAnswer_;
};

}  // namespace vht::net
