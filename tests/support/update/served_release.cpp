/*
 * Builds a served release by hand. ServeFiles writes each file into nginx, with a version map of
 * MD5 and size beside them, and the gate answer points at the content and launcher folders.
 */
#include "support/update/served_release.h"

#include "base/md5.h"
#include "update/version_map.h"

namespace vht::test {
namespace {

// The files below `folder` and their map beside them.
void ServeFiles(const NginxServer& nginx, const std::string& folder, const ReleaseFiles& files,
                const std::string& mapName, const std::string& version) {
  VersionMap map;
  for (const auto& [path, content] : files) {
    nginx.Write(folder + path, content);
    map[path] = {Md5OfBuffer(content), static_cast<int64_t>(content.size())};
  }
  nginx.Write(folder + mapName, FormatVersionMap(map, version));
}

}  // namespace

void ServeGameRelease(const NginxServer& nginx, const ReleaseFiles& files, const std::string& version,
                      const ReleaseFiles& launcherFiles) {
  const std::string base = nginx.HttpUrl();
  ServeFiles(nginx, "content/", files, "version_map.txt", version);
  ServeFiles(nginx, "launcher/", launcherFiles, "launcher_version_map.txt", "1.0.0");
  // Others is itself a JSON string, so its inner quotes are escaped. It names the launcher folder
  // and patch option 0.
  nginx.Write("gate/get/urls", R"({"DlcAddr": ")" + base + R"(content/", "Others": "{\"DlcAddr\": \")" +
                                   base + R"(launcher/\", \"PatchOption\": 0}"})");
}

std::string GateUrl(const NginxServer& nginx) { return nginx.HttpUrl() + "gate/"; }

}  // namespace vht::test
