/*
 * Runs blocking libcurl requests for the manager. Walk makes one easy handle per attempt across
 * the base URLs; a prepare lambda sets how the body is handled and an answered lambda decides
 * whether the attempt succeeded. FetchToMemory and ProbeFile build those lambdas and report
 * through their callbacks, after Refusal has turned away an empty URL list or a refused path. Each
 * request handle watches running_, so stopping the manager aborts a transfer in progress and ends
 * the walk. SendReport stands apart: one attempt with short timeouts, its answer kept in
 * reportAnswer_.
 */
#include "net/request_client.h"

#include <new>

#include "base/json_util.h"
#include "net/attempt_position.h"
#include "net/url_rules.h"

namespace vht::net {
namespace {

// Appends to `buffer`; 0 (which stops the transfer) when it cannot grow.
size_t Append(std::string* buffer, const char* data, size_t n) {
  // A short count makes libcurl end the transfer with a write error, so the allocation failure
  // does not escape the callback.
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
  // A nonzero return aborts the transfer, so a request ends at the first progress call after
  // running_ turns false.
  return static_cast<const std::atomic<bool>*>(userdata)->load() ? 0 : 1;
}

// No gate answer or version map comes near this size; a larger answer is a broken or
// hostile server's, and taking it would hold it several times over in memory.
constexpr size_t kMaxMemoryAnswer = size_t{32} << 20;

struct MemoryBuffer {
  const std::atomic<bool>* running;
  std::string data;
  size_t limit = kMaxMemoryAnswer;
};

// Stops the transfer once the manager stops running or the answer grows too large.
size_t AppendWhileRunning(char* data, size_t size, size_t count, void* userdata) {
  auto* buffer = static_cast<MemoryBuffer*>(userdata);
  // The size check comes before appending: with the 32 MiB limit (33554432 bytes), holding
  // 33554000 bytes and receiving a 1000-byte piece returns 0 and ends the attempt.
  if (!buffer->running->load() || buffer->data.size() + size * count > buffer->limit) return 0;
  return Append(&buffer->data, data, size * count);
}

long ResponseCode(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A server that was never reached is named, so that the player's text can say which.
std::string FailureText(CURLcode result, long status, const std::string& base) {
  // A transfer that completed reports its HTTP status, so a 404 answer gives the text 404; a
  // libcurl failure gives libcurl's message instead.
  if (result == CURLE_OK) return std::to_string(status);
  std::string text = curl_easy_strerror(result);
  if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) text += " " + base;
  return text;
}

}  // namespace

std::optional<RequestClient::Outcome> RequestClient::Refusal(const BaseUrlWalk& walk,
                                                             const std::string& remotePath,
                                                             std::string_view operation) {
  if (walk.urls.empty()) return Outcome{kNoBaseUrl, NoBaseUrlText(operation)};
  if (!IsSafeRemotePath(remotePath)) return Outcome{kRefusedPath, RefusedPathText(remotePath)};
  return std::nullopt;
}

template <typename Prepare, typename Answered>
RequestClient::Outcome RequestClient::Walk(const BaseUrlWalk& walk, const std::string& remotePath,
                                           const std::string& postBody, Prepare prepare,
                                           Answered answered) {
  const std::vector<std::string> bases = walk.urls;
  Outcome outcome;
  // The walk stops when the attempt position runs out of URLs or the manager stops. If no answer
  // is accepted, the message of the last failed attempt is returned.
  for (AttemptPosition at; at.HasUrl(bases.size()) && running_;
       at.Advance(walk.retriesPerUrl, bases.size())) {
    EasyHandle handle = NewRequestHandle(JoinUrl(bases[at.urlIndex], remotePath), postBody);
    if (!handle) {
      outcome.message = "curl_easy_init failed";
      // A handle that could not be made still uses up an attempt.
      continue;
    }
    prepare(handle.get());
    CURLcode result = curl_easy_perform(handle.get());
    long status = ResponseCode(handle.get());
    if (answered(result, status)) return Outcome{kTransferOk, ""};
    outcome.message = FailureText(result, status, bases[at.urlIndex]);
  }
  return outcome;
}

EasyHandle RequestClient::NewRequestHandle(const std::string& url,
                                           const std::string& postBody) const {
  EasyHandle handle = NewSafeEasyHandle(caFile_);
  if (!handle) return handle;
  CURL* h = handle.get();
  SetRequestUrl(h, url);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  // Less than one byte per second for stallSeconds_ fails the attempt, and the walk then moves on
  // to the next attempt.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallSeconds_));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 120L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 20L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Progress must be on for libcurl to call the abort callback.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopped);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &running_);
  // An empty body leaves the request a GET; otherwise the body is posted with its size set.
  if (!postBody.empty()) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody.c_str());
  }
  return handle;
}

bool RequestClient::DownloadMemory(const BaseUrlWalk& walk, const std::string& remotePath,
                                   const std::string& postBody,
                                   const MemoryLoadedCallback& onLoaded, int32_t requestId) {
  // The callback's name is the path joined with the post body, and the answer must parse as JSON.
  const MemoryFetch fetch{"DownloadMemory", JoinUrl(remotePath, postBody), kMaxMemoryAnswer, true};
  return FetchToMemory(walk, remotePath, postBody, fetch, onLoaded, requestId);
}

bool RequestClient::DownloadBytes(const BaseUrlWalk& walk, const std::string& remotePath, size_t maxBytes,
                                  const MemoryLoadedCallback& onLoaded, int32_t requestId) {
  const MemoryFetch fetch{"DownloadBytes", remotePath, maxBytes, false};
  return FetchToMemory(walk, remotePath, "", fetch, onLoaded, requestId);
}

bool RequestClient::FetchToMemory(const BaseUrlWalk& walk, const std::string& remotePath,
                                  const std::string& postBody, const MemoryFetch& fetch,
                                  const MemoryLoadedCallback& onLoaded, int32_t requestId) {
  if (auto refused = Refusal(walk, remotePath, fetch.operation)) {
    if (onLoaded) onLoaded(requestId, refused->code, fetch.name, std::string_view(), refused->message);
    // Returns false only for an empty URL list; a refused path was still answered through the
    // callback, so it returns true.
    return !walk.urls.empty();
  }
  MemoryBuffer buffer{&running_, {}, fetch.limit};
  auto prepare = [&buffer](CURL* h) {
    // Cleared on each attempt so that a failed attempt's partial body does not come before the
    // next one. After the walk it holds the last attempt's body, which is handed to the callback
    // even on failure.
    buffer.data.clear();
    // An announced length above the limit fails before the body comes.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(buffer.limit));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendWhileRunning);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &buffer);
  };
  auto answered = [&buffer, &fetch](CURLcode result, long status) {
    Json::Value document;
    // Success needs a completed transfer, status 200 and, for JSON fetches, a body that parses;
    // anything else moves on to the next attempt.
    return result == CURLE_OK && status == 200 && (!fetch.wantsJson || ParseJson(buffer.data, &document));
  };
  Outcome outcome = Walk(walk, remotePath, postBody, prepare, answered);
  // No callback is made once the manager stopped during the walk.
  if (onLoaded && running_) onLoaded(requestId, outcome.code, fetch.name, buffer.data, outcome.message);
  return true;
}

bool RequestClient::ProbeFile(const BaseUrlWalk& walk, const std::string& remotePath,
                              const std::string& postBody, const ProbeCallback& onProbed,
                              int32_t requestId) {
  const std::string name = JoinUrl(remotePath, postBody);
  if (auto refused = Refusal(walk, remotePath, "ProbeFile")) {
    if (onProbed) onProbed(requestId, refused->code, name, false, refused->message);
    return !walk.urls.empty();
  }
  bool found = false;
  auto prepare = [](CURL* h) {
    // Asks for only the first byte, which is enough to learn whether the file exists.
    curl_easy_setopt(h, CURLOPT_RANGE, "0-0");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
  };
  auto answered = [&found](CURLcode result, long status) {
    // A definite not-found is accepted so the walk stops there with found left false; any other
    // failure goes on to further attempts.
    if (result == CURLE_REMOTE_FILE_NOT_FOUND || (result == CURLE_OK && status == 404)) {
      return true;
    }
    // A 200 counts too, because a server may ignore the range and send the whole file.
    found = result == CURLE_OK && (status == 200 || status == 206);
    return found;
  };
  Outcome outcome = Walk(walk, remotePath, postBody, prepare, answered);
  if (onProbed && running_) onProbed(requestId, outcome.code, name, found, outcome.message);
  return true;
}

void RequestClient::SendReport(const std::string& body, const std::string& url,
                               ReportMethod method) {
  EasyHandle handle = NewSafeEasyHandle(caFile_);
  if (!handle) return;
  CURL* h = handle.get();
  // The list is owned by headers and must outlive the perform below; the JSON content type is sent
  // with GET reports too.
  HeaderList headers(curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8"));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADER, 0L);
  if (method == ReportMethod::kQueryGet) {
    // For a GET report the body becomes the query string, as in url?k1=v1&k2=v2.
    SetRequestUrl(h, url + "?" + body);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    SetRequestUrl(h, url);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  }
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Each report replaces the previous answer, so LastReportAnswer holds only the latest one.
  reportAnswer_.clear();
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reportAnswer_);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 6L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 6L);
  curl_easy_perform(h);
}

}  // namespace vht::net
