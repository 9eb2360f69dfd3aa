// Usage reports waiting to be sent one at a time: a first-in first-out list per URL,
// the URLs taken in byte order. Owned by the download manager; worker thread only.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "net/request_client.h"

namespace vht::net {

struct QueuedReport {
  std::string url;
  std::string body;
  ReportMethod method = ReportMethod::kJsonPost;
};

class ReportQueue {
 public:
  void Push(QueuedReport report);
  // The oldest report of the first URL that has one.
  std::optional<QueuedReport> TakeNext();
  void Clear() { waiting_.clear(); }
  bool IsEmpty() const;

 private:
  struct Waiting {
    std::string body;
    ReportMethod method;
  };
  std::map<std::string, std::deque<Waiting>> waiting_;
};

}  // namespace vht::net
