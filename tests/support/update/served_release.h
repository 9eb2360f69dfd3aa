// A game release served by a test nginx the way a publisher lays it out, built by hand
// so that the pipeline's tests do not depend on the publishing tool: the game's files
// and their version_map.txt below "content/", the launcher's files and their
// launcher_version_map.txt below "launcher/", and the gate's answer at "gate/get/urls"
// naming both. Used by the test's own thread.
#pragma once

#include <map>
#include <string>

#include "servers/nginx_server.h"

namespace vht::test {

// Relative path → content.
using ReleaseFiles = std::map<std::string, std::string>;

// Serves `files` as game release `version` (F1_F2_F3) and `launcherFiles` as launcher
// release "1.0.0" over plain HTTP.
void ServeGameRelease(const NginxServer& nginx, const ReleaseFiles& files, const std::string& version,
                      const ReleaseFiles& launcherFiles = {});
// The gate's base URL the launcher folder's save/setting.json names.
std::string GateUrl(const NginxServer& nginx);

}  // namespace vht::test
