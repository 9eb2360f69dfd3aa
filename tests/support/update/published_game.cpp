/*
 * Writes fixture game releases below the work folder when they are first needed and publishes them
 * with PublishRelease into the nginx root: "tree/" holds the current release and "next/" holds a
 * release offered for pre-download. Publish and PublishNext both go through PublishInto, which
 * builds one PublishRequest per tree. The readers take files under the game content of "tree/"
 * straight from disk, so they see whatever the last publish or Replace left there. Free helpers
 * sum nginx access-log bytes and compare an installed game folder with a release.
 */
#include "support/update/published_game.h"

#include "base/file_util.h"
#include "context/local_files.h"
#include "support/release_fixture.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "update/content_tree.h"
#include "update/version_map_tools.h"

namespace vht::test {
namespace {

constexpr char kTree[] = "tree";
constexpr char kNextTree[] = "next";  // the next release, served from a base URL of its own
// Has a trailing slash so that relative paths can be appended directly.
const std::string kGameTree = std::string(kTree) + "/" + kGameContentFolder + "/";

// Drops the version entry, so comparisons see only file entries.
VersionMap ParsedFile(const std::string& path) {
  VersionMap map;
  LoadVersionMap(path, &map, nullptr);
  map.erase(kVersionKey);
  return map;
}

}  // namespace

PublishedGame::PublishedGame(const NginxServer& nginx, std::string workFolder, bool standInGame)
    : nginx_(nginx), workFolder_(std::move(workFolder)), standInGame_(standInGame) {}

std::string PublishedGame::ReleaseFolder(int release) const {
  return JoinPath(workFolder_, "releases/" + std::to_string(release));
}

bool PublishedGame::Publish(int release, const std::vector<int>& from, int patchOption,
                            std::string* error, const std::optional<ReleaseSource>& launcher) {
  return PublishInto(kTree, release, from, patchOption, launcher, {}, error);
}

bool PublishedGame::PublishNext(int next, int installed, int patchOption, std::string* error) {
  // The next tree is published first. If it fails, && skips republishing the installed release and
  // error keeps the first failure's text.
  return PublishInto(kNextTree, next, {installed}, patchOption, std::nullopt, {}, error) &&
         PublishInto(kTree, installed, {}, patchOption, std::nullopt, {NextContentUrl()}, error);
}

bool PublishedGame::PublishInto(const std::string& tree, int release, const std::vector<int>& from,
                                int patchOption, const std::optional<ReleaseSource>& launcher,
                                const std::vector<std::string>& nextUrls, std::string* error) {
  const std::string executable = standInGame_ ? StandInGamePath() : "";
  // Release folders that already exist are reused as they are, so only missing releases are
  // generated.
  for (int n : from) {
    if (!DirectoryExists(ReleaseFolder(n))) WriteGameRelease(ReleaseFolder(n), n, executable);
  }
  if (!DirectoryExists(ReleaseFolder(release))) WriteGameRelease(ReleaseFolder(release), release, executable);
  PublishRequest request;
  request.outFolder = JoinPath(nginx_.root(), tree);
  request.baseUrl = nginx_.HttpUrl() + tree + "/";
  request.game = {ReleaseFolder(release), FixtureGameVersion(release), {}};
  // Each release in from becomes a source for a patch to this release.
  for (int n : from) request.game.earlier.push_back({ReleaseFolder(n), FixtureGameVersion(n)});
  // Without a launcher release of its own the launcher finds itself current: no files.
  request.launcher = launcher ? *launcher : ReleaseSource{JoinPath(workFolder_, "launcher"), kDefaultVersion, {}};
  // The launcher folder is created even when it stays empty, so the default launcher release has a
  // folder to read.
  CreateDirectoryTree(request.launcher->folder);
  request.remote.patchOption = patchOption;
  request.preDownloadUrls = nextUrls;
  PublishResult result = PublishRelease(request);
  *error = result.text;
  return result.code == kPublishOk;
}

std::string PublishedGame::GateUrl() const { return nginx_.HttpUrl() + kTree + "/"; }

std::string PublishedGame::NextContentUrl() const {
  return nginx_.HttpUrl() + kNextTree + "/" + kGameContentFolder + "/";
}

std::string PublishedGame::Served(const std::string& relative) const {
  std::string content;
  // Reads the file straight from nginx's root on disk, not over HTTP.
  ReadWholeFile(JoinPath(nginx_.root(), kGameTree + relative), &content);
  return content;
}

void PublishedGame::Replace(const std::string& relative, const std::optional<std::string>& content) const {
  if (content) {
    // Writing goes through nginx's own writer, while removal works on the root folder directly.
    nginx_.Write(kGameTree + relative, *content);
  } else {
    RemoveFile(JoinPath(nginx_.root(), kGameTree + relative));
  }
}

VersionMap PublishedGame::ServedMap() const { return ParsedFile(JoinPath(nginx_.root(), kGameTree + kGameMapFile)); }

VersionMap PublishedGame::ServedPatchList(int from) const {
  // Patch lists sit below the patch root in a folder named after the source release's fixture
  // version.
  const std::string list = std::string(kPatchRootFolder) + "/" + FixtureGameVersion(from) + "/" + kPatchListFile;
  return ParsedFile(JoinPath(nginx_.root(), kGameTree + list));
}

// Has a leading slash because nginx logs absolute URL paths.
std::string GameContentPath(const std::string& relative) { return "/" + kGameTree + relative; }

std::map<std::string, int64_t> BytesPerPath(const std::vector<AccessLogEntry>& log, const std::string& prefix) {
  std::map<std::string, int64_t> bytes;
  for (const AccessLogEntry& entry : log) {
    // Only GET requests count, and a path requested twice adds up both bodies, so a repeated
    // download shows up as extra bytes.
    if (entry.method == "GET" && entry.path.starts_with(prefix)) bytes[entry.path] += entry.bytes;
  }
  return bytes;
}

int64_t TotalBytes(const std::vector<AccessLogEntry>& log) {
  int64_t total = 0;
  // Unlike BytesPerPath, this counts every method and every path.
  for (const AccessLogEntry& entry : log) total += entry.bytes;
  return total;
}

std::string DifferencesFromRelease(const std::string& gameFolder, const std::string& releaseFolder,
                                   const std::string& servedMapText, const std::set<std::string>& leftovers) {
  std::string differences;
  // Starts from the leftovers so they are never reported as stray.
  std::set<std::string> expected = leftovers;
  auto expect = [&](const std::string& installed, const std::string& releaseFile) {
    expected.insert(installed);
    std::string want, have;
    ReadWholeFile(JoinPath(releaseFolder, releaseFile), &want);
    // A release file absent from the game folder is reported as missing, and one that is present
    // with other bytes as differs.
    if (!ReadWholeFile(JoinPath(gameFolder, installed), &have)) {
      differences += "missing " + installed + "\n";
    } else if (have != want) {
      differences += "differs " + installed + "\n";
    }
  };
  for (const std::string& path : RelativeFilesBelow(releaseFolder, "")) expect(path, path);
  expect(kAliasCopy, kAliasedFile);
  std::string map;
  expected.insert(kGameMapFile);
  // The installed map is compared byte for byte with the served text, not parsed.
  if (!ReadWholeFile(JoinPath(gameFolder, kGameMapFile), &map) || map != servedMapText) {
    differences += "the map is not the served one\n";
  }
  // The save folder is left out of the walk, so nothing the game saves there is reported as stray.
  for (const std::string& path : RelativeFilesBelow(gameFolder, "", {kSaveFolderName})) {
    if (expected.count(path) == 0) differences += "stray " + path + "\n";
  }
  return differences;
}

}  // namespace vht::test
