/*
 * Sends reports through the request client either at once or after queuing them per URL. SendNext
 * passes on the oldest report of the first URL, in byte order, that still has one, one report per
 * call.
 */
#include "net/report_outbox.h"

namespace vht::net {

void ReportOutbox::SetUrls(std::string trackUrl, std::string attributionUrl) {
  trackUrl_ = std::move(trackUrl);
  attributionUrl_ = std::move(attributionUrl);
}

void ReportOutbox::Send(const std::string& body, const std::string& url, ReportMethod method) {
  client_.SendReport(body, url, method);
}

void ReportOutbox::Post(const std::string& body, const std::string& url, ReportMethod method, bool immediate) {
  if (immediate) return Send(body, url, method);
  waiting_[url].push_back({body, method});
  if (queuedHook_) queuedHook_();
}

void ReportOutbox::SendNext() {
  // Erasing in the increment drops each empty list that is passed over; the list just sent from
  // stays until a later call finds it empty.
  for (auto it = waiting_.begin(); it != waiting_.end(); it = waiting_.erase(it)) {
    if (it->second.empty()) continue;
    const Waiting next = std::move(it->second.front());
    it->second.pop_front();
    return Send(next.body, it->first, next.method);
  }
}

bool ReportOutbox::HasQueued() const {
  for (const auto& [url, reports] : waiting_) {
    if (!reports.empty()) return true;
  }
  return false;
}

}  // namespace vht::net
