/*
 * Turns a deployment JSON document into a Deployment, and parses the deployment file linked into
 * the executable once so every caller of BuiltinDeployment shares the same result.
 */
#include "context/deployment.h"

#include "base/embedded_blob.h"
#include "base/json_util.h"

VHT_DECLARE_BLOB(vht_deployment_json);

namespace vht {

bool ParseDeployment(const std::string& text, Deployment* d) {
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject()) return false;
  // Gate addresses are appended, not replaced; an absent key iterates as nothing and non-string
  // entries are skipped.
  for (const auto& url : root["GateURLs"]) {
    if (url.isString()) d->gateUrls.push_back(url.asString());
  }
  TakeString(root, "TrackURL", &d->trackUrl);
  TakeString(root, "AttributionURL", &d->attributionUrl);
  return true;
}

const Deployment& BuiltinDeployment() {
  // Built on the first call; a linked file that fails to parse leaves the deployment empty, since
  // the parse result is ignored.
  static const Deployment deployment = [] {
    Deployment d;
    ParseDeployment(std::string(VHT_BLOB(vht_deployment_json)), &d);
    return d;
  }();
  return deployment;
}

}  // namespace vht
