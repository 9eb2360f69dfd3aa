// The deployment values built into the launcher (gate addresses, tracking endpoint
// with its token, attribution relay), read from the deployment file linked into the
// executable. A private deployment overrides them in save/setting.json.
#pragma once

#include <string>
#include <vector>

namespace vht {

struct Deployment {
  std::vector<std::string> gateUrls;
  std::string trackUrl;
  std::string attributionUrl;
};

const Deployment& BuiltinDeployment();
// Parses a deployment document; false when it is not valid JSON.
bool ParseDeployment(const std::string& text, Deployment* deployment);

}  // namespace vht
