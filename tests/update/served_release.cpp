/*
 * Serves a game release from a test nginx: writes each file under content/, builds the version map
 * from MD5 and byte count, adds an empty launcher map at 1.0.0, and a gate reply pointing at both
 * folders.
 */
#include "served_release.h"

#include "base/md5.h"
#include "update/version_map.h"

namespace vht::test {

void ServeGameRelease(const NginxServer& nginx, const ReleaseFiles& files, const std::string& version) {
  const std::string base = nginx.HttpUrl();
  VersionMap map;
  for (const auto& [path, content] : files) {
    nginx.Write("content/" + path, content);
    map[path] = {Md5OfBuffer(content), static_cast<int64_t>(content.size())};
  }
  nginx.Write("content/version_map.txt", FormatVersionMap(map, version));
  nginx.Write("launcher/launcher_version_map.txt", FormatVersionMap({}, "1.0.0"));
  nginx.Write("gate/get/urls", R"({"DlcAddr": ")" + base + R"(content/", "Others": "{\"DlcAddr\": \")" +
                                   base + R"(launcher/\", \"PatchOption\": 0}"})");
}

std::string GateUrl(const NginxServer& nginx) { return nginx.HttpUrl() + "gate/"; }

}  // namespace vht::test
