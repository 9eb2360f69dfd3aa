// A small HTTP server on 127.0.0.1 for the answers nginx will not give, recording every
// request. Owned by the test; the destructor stops it. Its threads answer requests.
//
// The first path segment picks the behaviour; the rest names a file of the content folder:
//   /ok/<file>           the file, honouring one byte range
//   /500/...             500 every time
//   /notjson/...         200 with a body that is not JSON
//   /missing/...         404
//   /forbidden/...       403
//   /wrong/<file>        the file with every byte inverted (a digest mismatch)
//   /drop-once/<file>    the first request for a path gets half its range, then the
//                        connection closes; later requests are served whole
//   /short/<file>        206 for only the first half of the asked range
//   /slow/<file>         the file trickled at about 256 KiB/s
//   /norange/<file>      the whole file with 200 whatever range was asked, streamed in
//                        pieces so that a client that stops early is not sent the rest
//   /redirect/<file>     302 to /ok/<file>
//   /redirect-ftp/...    302 to an ftp:// address
//   /track/json_track, /v1/adjust   report endpoints answering "{}"
// A segment "<kind>.<suffix>" behaves as <kind> and lets a test count base URLs apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vht::test {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string range;   // the Range header, empty when none
  std::string contentType;
  std::string body;
};

class FaultServer {
 public:
  explicit FaultServer(std::string contentFolder);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool Start(std::string* error);
  // "http://127.0.0.1:<port>/<mode>/"
  std::string Url(const std::string& mode) const;
  // "http://127.0.0.1:<port>/": remote paths then start with their mode.
  std::string RootUrl() const;
  std::vector<RecordedRequest> Requests() const;
  // Requests whose target starts with "/<mode>/".
  size_t CountRequests(const std::string& mode) const;
  // Body bytes the streamed answers (slow, drop-once, norange) handed to their connections.
  int64_t StreamedBytes() const { return streamedBytes_; }

 private:
  void Handle(const httplib::Request& request, httplib::Response& response);
  void Record(const httplib::Request& request);
  bool FirstRequestFor(const std::string& target);

  std::string contentFolder_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> streamedBytes_{0};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::set<std::string> dropped_;
};

}  // namespace vht::test
