/*
 * Builds the gate service's request paths and reads its JSON answers into address lists and the
 * launcher's remote configuration. Several answers nest their settings in an "Others" member
 * holding a JSON object as text, which ParseInnerObject unwraps. AddressesOf is the one place that
 * turns a string or an array into addresses for every reader. ParseDlcAddresses and
 * ReadLauncherGateAnswer treat unparsable text as an answer with nothing in it, while
 * ParsePreDownloadAnswer lets ParseJson report its error.
 */
#include "update/gate.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "base/json_util.h"
#include "update/content_tree.h"

namespace vht {
namespace {

std::string WithoutWhiteSpace(std::string text) {
  // The cast to unsigned char keeps bytes above 127 out of the negative range that isspace must
  // not be given. The whole path is stripped, pcId included.
  std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
  return text;
}

// The JSON object held as text in `member` of `outer`; false when it is not one.
bool ParseInnerObject(const Json::Value& outer, const char* member, Json::Value* inner) {
  const Json::Value& text = outer[member];
  return text.isString() && ParseJson(text.asString(), inner) && inner->isObject();
}

// isInt64 is false for unsigned values beyond the signed 64-bit range, so only the range test
// decides. For example, 4294967296 passes isInt64 but fails the range test, and -5 passes both.
bool IsInt32(const Json::Value& v) {
  if (!v.isIntegral()) return false;
  if (v.isInt64()) {
    const int64_t n = v.asInt64();
    return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
  }
  return false;  // unsigned values above the signed 64-bit range
}

}  // namespace

std::string BuildGatePath(const EnvironmentConfig& environment, const std::string& localGameVersion,
                          const std::string& pcId) {
  std::string path = std::string(kGateUrlsPath) + "?key=";
  // With an empty gateKey and a local version "1.2.3", the key becomes "WIN10_1.2.3".
  path += environment.gateKey.empty() ? "WIN10_" + localGameVersion : environment.gateKey;
  path += "&udid=" + pcId;
  if (environment.qaGate) path += "&is_qa=true";
  return WithoutWhiteSpace(std::move(path));
}

std::string BuildPreDownloadPath(const std::string& pcId) {
  return WithoutWhiteSpace(std::string(kPreDownloadPath) + "?udid=" + pcId);
}

std::vector<std::string> AddressesOf(const Json::Value& value) {
  std::vector<std::string> out;
  if (value.isString()) out.push_back(value.asString());
  // A string has already been taken and is not an array, so it returns here. From an array, items
  // that are not strings are skipped.
  if (!value.isArray()) return out;
  for (const Json::Value& item : value) {
    if (item.isString()) out.push_back(item.asString());
  }
  return out;
}

bool ParseDlcAddresses(std::string_view answer, std::vector<std::string>* content,
                       std::vector<std::string>* preDownload, std::string* error,
                       bool wantPreDownload) {
  Json::Value root;
  // The parse result is ignored: unparsable text leaves root as a non-object, so there is no
  // content and the call ends in the error below.
  ParseJson(answer, &root);
  *content = root.isObject() ? AddressesOf(root["DlcAddr"]) : std::vector<std::string>{};
  // Without wantPreDownload, preDownload is left untouched. Success depends only on the content
  // addresses, so preDownload may come back empty.
  if (wantPreDownload) {
    preDownload->clear();
    Json::Value others;
    if (root.isObject() && ParseInnerObject(root, "Others", &others)) {
      *preDownload = AddressesOf(others["PreDlcAddr"]);
    }
  }
  if (!content->empty()) return true;
  *error = "Get DlcAddr failed";
  return false;
}

bool ParsePreDownloadAnswer(std::string_view answer, std::vector<std::string>* addresses,
                            std::string* error) {
  // Cleared first, so every false return leaves addresses empty. Only a failing ParseJson can
  // write error; the other refusals return without it.
  addresses->clear();
  Json::Value root;
  if (!ParseJson(answer, &root, error) || !root.isObject()) return false;
  std::vector<std::string> info = AddressesOf(root["info"]);
  Json::Value inner;
  if (info.empty() || !ParseJson(info.front(), &inner, error) || !inner.isObject() ||
      !inner.isMember("pc_addr")) {
    return false;
  }
  *addresses = AddressesOf(inner["pc_addr"]);
  return true;
}

LauncherGateAnswer ReadLauncherGateAnswer(std::string_view body, RemoteConfig* remote) {
  LauncherGateAnswer answer;
  Json::Value root;
  if (!ParseJson(body, &root) || !root.isObject()) return answer;
  Json::Value others;
  // When "Others" is absent or is not an object written as text, the settings are read from root
  // itself.
  const Json::Value& config = ParseInnerObject(root, "Others", &others) ? others : root;
  // asInt needs a value that fits in int32. Anything else, or a missing key, keeps the old
  // patchOption.
  if (IsInt32(config["PatchOption"])) remote->patchOption = config["PatchOption"].asInt();
  TakeBool(config, "UseWebExtraParam", &remote->useWebExtraParam);
  TakeBool(config, "PreDlcCheck", &remote->preDlcCheck);
  // The news belong to the game's service, not to the launcher's files: read whether or
  // not this answer carries launcher content. News the publisher stopped giving go.
  remote->newsAddr.clear();
  TakeString(config, "NewsAddr", &remote->newsAddr);
  if (config.isMember("TransToGame")) {
    answer.hasTransToGame = true;
    answer.transToGame = config["TransToGame"];
  }
  // Without "DlcAddr", forceLauncherUpdate, activityAddr and the content list keep their earlier
  // values. usable is set whenever the member exists, even when AddressesOf finds no string in it.
  if (!config.isMember("DlcAddr")) return answer;
  remote->forceLauncherUpdate = false;
  answer.contentUrls = AddressesOf(config["DlcAddr"]);
  TakeString(config, "ActivityAddr", &remote->activityAddr);
  const Json::Value& force = config["ForceUpdateLauncher"];
  if (force.isString() && !force.asString().empty()) remote->forceLauncherUpdate = true;
  answer.usable = true;
  return answer;
}

}  // namespace vht
