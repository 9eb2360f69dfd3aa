// The five usage reports. Any thread may call them: each copies its arguments and posts
// a task to the worker thread, which gathers the launcher and machine facts, builds the
// payload and hands it to the download manager's report transport. Owned by the
// download manager; tasks still queued when it is gone are dropped.
#pragma once

#include <cstdint>
#include <string>

#include "base/weak_binding.h"
#include "net/report_payloads.h"

namespace vht::net {

class DownloadManager;

class EventReporter {
 public:
  explicit EventReporter(DownloadManager& manager) : manager_(manager) {}
  EventReporter(const EventReporter&) = delete;
  EventReporter& operator=(const EventReporter&) = delete;

  // Queued for the idle tick.
  void ReportUiClick(const std::string& uiType, const std::string& action);
  // Sent at once.
  void ReportDetail(const std::string& actionId, const std::string& speedText,
                    const std::string& sizeText, const std::string& timeText);
  // Sent at once when `immediate`, queued otherwise.
  void ReportLauncher(const LauncherEvent& event, bool immediate);
  // Queued; called when the user saved changed settings.
  void ReportSettings(const SettingsChange& change);
  // Sent at once to the attribution relay as a GET.
  void ReportAttribution(const AttributionEvent& event);

 private:
  // Worker thread: the values every payload draws from, as they are now.
  ReportInputs Gather() const;
  // Runs `build(inputs)` on the worker thread and sends or queues the result.
  template <typename Build>
  void PostBuilt(Build build, bool toAttribution, bool immediate);

  DownloadManager& manager_;
  WeakFlag weak_;
};

}  // namespace vht::net
