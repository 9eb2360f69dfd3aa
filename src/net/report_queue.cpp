#include "net/report_queue.h"

namespace vht::net {

void ReportQueue::Push(QueuedReport report) {
  waiting_[report.url].push_back({std::move(report.body), report.method});
}

std::optional<QueuedReport> ReportQueue::TakeNext() {
  for (auto it = waiting_.begin(); it != waiting_.end(); it = waiting_.erase(it)) {
    if (it->second.empty()) continue;
    Waiting next = std::move(it->second.front());
    it->second.pop_front();
    return QueuedReport{it->first, std::move(next.body), next.method};
  }
  return std::nullopt;
}

bool ReportQueue::IsEmpty() const {
  for (const auto& [url, reports] : waiting_) {
    if (!reports.empty()) return false;
  }
  return true;
}

}  // namespace vht::net
