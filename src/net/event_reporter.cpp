/*
 * Each public report copies its arguments into a builder lambda, and PostBuilt posts that builder
 * to the worker thread bound to the reporter's weak flag. There the task gathers fresh inputs,
 * builds the payload and hands it to the download manager's outbox. Attribution events go to the
 * attribution URL as a GET query; all others go to the track URL as a JSON POST.
 */
#include "net/event_reporter.h"

#include <ctime>
#include <utility>

#include "base/thread_registry.h"
#include "net/download_manager.h"
#include "platform/machine_info.h"

namespace vht::net {

// Every fact is read anew for each report. Launcher facts stay default when the environment
// supplies no source for them.
ReportInputs EventReporter::Gather() const {
  ReportInputs in;
  const NetEnvironment& env = manager_.Environment();
  if (env.launcherFacts) in.launcher = env.launcherFacts();
  in.machine.machineGuid = platform::MachineGuid();
  in.machine.pcId = platform::PcId();
  in.machine.cpu = platform::ProcessorName();
  in.machine.osVersion = platform::OsVersion();
  in.machine.osProductName = platform::OsProductName();
  in.machine.country = platform::CountryCode();
  in.time = EventTimeAt(std::time(nullptr));
  const TransferStats& stats = manager_.Transfers().Stats();
  in.speeds = SpeedExtremes{stats.lowestSpeed(), stats.highestSpeed(), stats.lowestSpeedFile()};
  return in;
}

template <typename Build>
void EventReporter::PostBuilt(Build build, bool toAttribution, bool immediate) {
  // The lambda captures `this`; binding it to weak_ keeps it from running once the reporter is
  // gone.
  PostTask(kWorkerThread, BindWeak(weak_, [this, build = std::move(build), toAttribution,
                                          immediate] {
             ReportOutbox& outbox = manager_.Outbox();
             const std::string& url = toAttribution ? outbox.AttributionUrl() : outbox.TrackUrl();
             // `immediate` decides between sending now and leaving the payload queued in the
             // outbox.
             outbox.Post(build(Gather()), url, toAttribution ? ReportMethod::kQueryGet : ReportMethod::kJsonPost,
                         immediate);
           }));
}

void EventReporter::ReportUiClick(const std::string& uiType, const std::string& action) {
  // [=] copies the strings into the builder, so the caller's arguments may end before the task
  // runs.
  PostBuilt([=](const ReportInputs& in) { return UiClickPayload(in, uiType, action); }, false,
            false);
}

void EventReporter::ReportDetail(const std::string& actionId, const std::string& speedText,
                                 const std::string& sizeText, const std::string& timeText) {
  PostBuilt(
      [=](const ReportInputs& in) {
        return DetailPayload(in, actionId, speedText, sizeText, timeText);
      },
      false, true);
}

void EventReporter::ReportLauncher(const LauncherEvent& event, bool immediate) {
  PostBuilt([=](const ReportInputs& in) { return LauncherPayload(in, event); }, false,
            immediate);
}

void EventReporter::ReportSettings(const SettingsChange& change) {
  PostBuilt([=](const ReportInputs& in) { return SettingsPayload(in, change); }, false, false);
}

void EventReporter::ReportAttribution(const AttributionEvent& event) {
  // The only caller that sets toAttribution, and it always sends at once.
  PostBuilt([=](const ReportInputs& in) { return AttributionQuery(in, event); }, true, true);
}

}  // namespace vht::net
