/*
 * Each report is wrapped in a task that the poster hands to the pipeline's worker, where the
 * download manager's reporter is reached; the UI thread only builds the closure.
 */
#include "ui/main/usage_reports.h"

#include "net/event_reporter.h"

namespace vht::ui {

void ReportWindowOpened(const PipelinePoster& poster) {
  poster.Post([](Pipeline& pipeline) {
    net::EventReporter& reports = pipeline.downloads().Reports();
    reports.ReportDetail("13", "0", "0", "0");
    reports.ReportAttribution({"click_launch_start_open", "0", "0", "0"});
  });
}

void ReportGameButton(const PipelinePoster& poster, const GameButtonEvents& events) {
  // The events are captured by value, so the task no longer depends on the caller's object when it
  // runs later on the worker.
  poster.Post([events](Pipeline& pipeline) {
    net::EventReporter& reports = pipeline.downloads().Reports();
    reports.ReportDetail(events.detailId, "", "", "");
    reports.ReportAttribution({events.attribution, "", "", ""});
    reports.ReportUiClick("click_button", events.action);
    net::LauncherEvent step;
    step.step = events.action;
    reports.ReportLauncher(step, false);
  });
}

void ReportUiClick(const PipelinePoster& poster, const std::string& uiType, const std::string& action) {
  poster.Post([uiType, action](Pipeline& pipeline) {
    pipeline.downloads().Reports().ReportUiClick(uiType, action);
  });
}

}  // namespace vht::ui
