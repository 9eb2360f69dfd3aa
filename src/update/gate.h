// The gate service's requests and answers: the request paths, the content and
// pre-download addresses in its answers, and the remote configuration it hands the
// launcher stage. Pure functions on text; the states call them on the worker thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

#include "context/launcher_context.h"

namespace vht {

// "get/urls?key=<gateKey or WIN10_<localGameVersion>>&udid=<pcId>[&is_qa=true]" with
// every white-space character removed.
std::string BuildGatePath(const EnvironmentConfig& environment, const std::string& localGameVersion,
                          const std::string& pcId);
// "pre_download?udid=<pcId>", white space removed.
std::string BuildPreDownloadPath(const std::string& pcId);

// A string gives one address, an array its strings in order; anything else none.
std::vector<std::string> AddressesOf(const Json::Value& value);

// "DlcAddr" of the answer into `content`; with `wantPreDownload` also "PreDlcAddr" of
// its "Others" into `preDownload` (cleared first). False with "Get DlcAddr failed" when
// the answer names no content address.
bool ParseDlcAddresses(std::string_view answer, std::vector<std::string>* content,
                       std::vector<std::string>* preDownload, std::string* error,
                       bool wantPreDownload);
// "pc_addr" of the JSON text in the first string of "info"; false when it is absent.
bool ParsePreDownloadAnswer(std::string_view answer, std::vector<std::string>* addresses,
                            std::string* error);

// What a launcher-stage gate answer set.
struct LauncherGateAnswer {
  bool usable = false;  // the answer named content addresses
  std::vector<std::string> contentUrls;
  bool hasTransToGame = false;
  Json::Value transToGame;
};

// Reads the launcher stage's answer (its "Others" object when present) into `remote`,
// as the gate's keys say; `remote` keeps what the answer leaves out.
LauncherGateAnswer ReadLauncherGateAnswer(std::string_view body, RemoteConfig* remote);

}  // namespace vht
