// Stand-in game releases (support/release_fixture.h) published with the release
// publisher into a test nginx below "tree/", the gate's and the content server's tree
// as `vhtctl publish` lays it out, and what a test checks against them: the served maps
// and patch lists, the bytes nginx sent per file, and whether a game folder holds a
// release. Used by the test's own thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "servers/nginx_server.h"
#include "update/release_publisher.h"
#include "update/version_map.h"

namespace vht::test {

// The name by which the game keeps a second copy of one of its files.
inline constexpr char kAliasedFile[] = "TARN_Data/Resources/unity_default_resources";
inline constexpr char kAliasCopy[] = "TARN_Data/Resources/unity default resources";

class PublishedGame {
 public:
  // Releases are written below `workFolder` as they are needed. TARN.exe is the
  // stand-in game when `standInGame` is set, else a small placeholder.
  PublishedGame(const NginxServer& nginx, std::string workFolder, bool standInGame = false);

  // Serves release `release` with patches from each release in `from` and the remote
  // configuration `patchOption`, and `launcher` as the launcher's release (without it,
  // a release "1.0.0" without files).
  // The tree replaces the one served before. False with the publisher's text otherwise.
  bool Publish(int release, const std::vector<int>& from, int patchOption, std::string* error,
               const std::optional<ReleaseSource>& launcher = std::nullopt);

  // Serves release `next` below "next/" with patches from release `installed`, and
  // serves `installed` again as the current release whose gate answers ("pre_download"
  // and "PreDlcAddr") name the next one's content.
  bool PublishNext(int next, int installed, int patchOption, std::string* error);

  std::string GateUrl() const;                 // the gate's base URL
  std::string NextContentUrl() const;          // the next release's content base URL
  std::string ReleaseFolder(int release) const;
  // What the content server serves now below "tree/game/": `relative` is a path there.
  std::string Served(const std::string& relative) const;
  // Replaces or removes (`content` null) a served file below "tree/game/".
  void Replace(const std::string& relative, const std::optional<std::string>& content) const;
  VersionMap ServedMap() const;
  VersionMap ServedPatchList(int from) const;

 private:
  bool PublishInto(const std::string& tree, int release, const std::vector<int>& from, int patchOption,
                   const std::optional<ReleaseSource>& launcher, const std::vector<std::string>& nextUrls,
                   std::string* error);

  const NginxServer& nginx_;
  std::string workFolder_;
  bool standInGame_;
};

// The URL path nginx logs for `relative` below the served game content.
std::string GameContentPath(const std::string& relative);
// Body bytes nginx sent per path for GET requests whose path starts with `prefix`.
std::map<std::string, int64_t> BytesPerPath(const std::vector<AccessLogEntry>& log, const std::string& prefix);
int64_t TotalBytes(const std::vector<AccessLogEntry>& log);

// Why `gameFolder` does not hold release `releaseFolder` as served with `servedMap`
// (empty when it does): every release file and the aliased copy with the release's
// bytes, the map equal to the served one, and no other file but `leftovers` (files of an
// earlier release that an update leaves on disk) and the game's "save" folder.
std::string DifferencesFromRelease(const std::string& gameFolder, const std::string& releaseFolder,
                                   const std::string& servedMapText,
                                   const std::set<std::string>& leftovers = {});

}  // namespace vht::test
