// The usage reports' way out: a report is sent at once (one attempt, the answer kept
// only for the tests) or waits in a first-in first-out list per URL until the idle tick
// sends the next one, the URLs taken in byte order. Also where the reports go: the
// tracking endpoint and the attribution relay. Owned by the download manager; worker
// thread only.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "net/request_client.h"

namespace vht::net {

class ReportOutbox {
 public:
  explicit ReportOutbox(RequestClient& client) : client_(client) {}
  ReportOutbox(const ReportOutbox&) = delete;
  ReportOutbox& operator=(const ReportOutbox&) = delete;

  void SetUrls(std::string trackUrl, std::string attributionUrl);
  const std::string& TrackUrl() const { return trackUrl_; }
  const std::string& AttributionUrl() const { return attributionUrl_; }

  // One attempt, answer ignored.
  void Send(const std::string& body, const std::string& url, ReportMethod method);
  // Sends at once when `immediate`, else queues for SendNext().
  void Post(const std::string& body, const std::string& url, ReportMethod method, bool immediate);
  // Sends the oldest queued report of the first URL (byte order) that has one.
  void SendNext();
  bool HasQueued() const;
  // Drops every queued report.
  void Clear() { waiting_.clear(); }
  // Called whenever a report joins the queue (the pipeline sends queued reports while it
  // rests, so it wakes up for them).
  void SetQueuedHook(std::function<void()> hook) { queuedHook_ = std::move(hook); }
  // The body of the last answer.
  const std::string& LastAnswer() const { return client_.LastReportAnswer(); }

 private:
  struct Waiting {
    std::string body;
    ReportMethod method;
  };

  RequestClient& client_;
  std::string trackUrl_;
  std::string attributionUrl_;
  std::map<std::string, std::deque<Waiting>> waiting_;
  std::function<void()> queuedHook_;
};

}  // namespace vht::net
