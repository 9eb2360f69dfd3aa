// The bodies of the usage reports: four JSON documents for the tracking endpoint, told
// apart by "log_type", and the query string for the attribution relay. Pure functions
// of the values they are given; the event reporter gathers those on the worker thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "net/net_environment.h"

namespace vht::net {

// Facts about the machine, read from the platform layer when a report is built.
struct MachineFacts {
  std::string machineGuid;
  std::string pcId;
  std::string cpu;
  std::string osVersion;
  std::string osProductName;
  std::string country;  // empty when unknown; the member is then left out
};

// The moment of an event in UTC.
struct EventTime {
  std::string date;      // "%4d-%02d-%02d"
  std::string dateTime;  // the date, a space and "%02d:%02d:%02d"
  int64_t unixSeconds = 0;
};
EventTime EventTimeAt(std::time_t when);

// The download manager's speed extremes of the current job, bytes/s.
struct SpeedExtremes {
  int64_t lowest = 0;
  int64_t highest = 0;
  std::string lowestFile;
};

struct ReportInputs {
  LauncherFacts launcher;
  MachineFacts machine;
  EventTime time;
  SpeedExtremes speeds;
};

struct LauncherEvent {
  std::string printInfo;
  std::string speedText;
  std::string sizeText;
  std::string actionType;
  std::string step;
};

struct SettingsChange {
  std::string autostartText;  // "1"/"0", empty when autostart did not change
  std::string closeText;      // "1" tray, "2" exit, empty when unchanged
  int32_t downloadLimitKb = 0;
  int32_t predownloadLimitKb = 0;
};

struct AttributionEvent {
  std::string eventName;
  std::string value1;
  std::string value2;
  std::string value3;
};

std::string UiClickPayload(const ReportInputs& in, const std::string& uiType,
                           const std::string& action);
std::string DetailPayload(const ReportInputs& in, const std::string& actionId,
                          const std::string& speedText, const std::string& sizeText,
                          const std::string& timeText);
std::string LauncherPayload(const ReportInputs& in, const LauncherEvent& event);
std::string SettingsPayload(const ReportInputs& in, const SettingsChange& change);
// Every value is URL-encoded.
std::string AttributionQuery(const ReportInputs& in, const AttributionEvent& event);

}  // namespace vht::net
