/*
 * Publishes a release by first validating the whole request (URLs, signing key, output folder,
 * versions and source folders), then building the complete tree in a fresh sibling folder of the
 * output and renaming it into place. For each product it copies the shipped files and hashes the
 * copies into a version map. It then writes a patch set against each earlier release and, when
 * signing is asked for, a signed record covering files and patches. One counter, chosen once per
 * run, is shared by every record. The gate and pre-download answers are written last, from the
 * game's map text. Any failure after staging begins removes the staging folder.
 */
#include "update/release_publisher.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/md5.h"
#include "base/ed25519.h"
#include "base/relative_path.h"
#include "base/sha256.h"
#include "context/local_files.h"
#include "net/url_rules.h"
#include "patch/patch_generator.h"
#include "update/content_tree.h"
#include "update/folder_hasher.h"
#include "update/news_publisher.h"
#include "update/release_record.h"
#include "update/version_map.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

namespace fs = std::filesystem;

// What tells the two products apart in the tree.
struct ProductLayout {
  const char* name;
  const char* mapFile;
  // Selects the launcher's file rule, version rule and patch folder naming instead of the game's.
  bool launcher;
};

constexpr ProductLayout kGameLayout{kGameContentFolder, kGameMapFile, false};
constexpr ProductLayout kLauncherLayout{kLauncherContentFolder, kLauncherMapFile, true};

PublishResult Failure(int code, std::string text) { return {code, std::move(text), {}}; }

bool IsHttpUrl(const std::string& url) { return url.starts_with("http://") || url.starts_with("https://"); }

// Game versions are F1_F2_F3; a launcher version becomes a folder name below "patchs",
// and launchers refuse a map whose version is not a version text.
bool IsUsableVersion(const std::string& version, const ProductLayout& layout) {
  if (!layout.launcher) return IsGameVersion(version);
  return IsVersionText(version);
}

bool IsInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  // Both paths are resolved first, so ".." steps and symlinks in existing parts do not hide the
  // nesting. A result starting with ".." lies outside; an empty result, when no relative path can
  // be formed, also counts as outside. The same folder gives "." and counts as inside. Example:
  // out "/srv/rel/site" against folder "/srv/rel" gives "site", so inside.
  fs::path relative = fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(folder, ec));
  return !relative.empty() && *relative.begin() != "..";
}

PublishResult CheckSource(const ReleaseSource& source, const ProductLayout& layout, const std::string& out) {
  std::string product = layout.name;
  if (!IsUsableVersion(source.version, layout)) {
    return Failure(kPublishBadRequest, "not a usable " + product + " version: \"" + source.version + "\"");
  }
  // The new version's patch folder name seeds the set, so an earlier release that maps to the same
  // folder is refused. Comparing folder names rather than version texts catches distinct versions
  // that share one patch folder.
  std::set<std::string> versions = {PatchFolderName(source.version, layout.launcher)};
  for (const EarlierRelease& earlier : source.earlier) {
    if (!IsUsableVersion(earlier.version, layout)) {
      return Failure(kPublishBadRequest, "not a usable " + product + " version: \"" + earlier.version + "\"");
    }
    if (!versions.insert(PatchFolderName(earlier.version, layout.launcher)).second) {
      return Failure(kPublishBadRequest, product + " version " + earlier.version + " is given twice");
    }
  }
  // Every source folder, new and earlier, must exist and must not contain the output folder.
  std::vector<std::string> folders = {source.folder};
  for (const EarlierRelease& earlier : source.earlier) folders.push_back(earlier.folder);
  for (const std::string& folder : folders) {
    if (!DirectoryExists(folder)) return Failure(kPublishUnreadable, product + " release folder not found: " + folder);
    if (IsInside(out, folder)) return Failure(kPublishBadRequest, "the output folder lies inside the release " + folder);
  }
  return {};
}

// An output folder may be replaced when it is missing, empty or an earlier tree.
bool MayReplace(const std::string& out) {
  std::error_code ec;
  // A missing output path may be created. An existing one must be a directory that is either empty
  // or already holds the gate answers file, which marks an earlier published tree. A plain file or
  // any other folder returns false.
  if (!fs::exists(out, ec)) return true;
  return fs::is_directory(out, ec) && (fs::is_empty(out, ec) || FileExists(JoinPath(out, kGateUrlsPath)));
}

PublishResult CheckRequest(const PublishRequest& request, const std::string& out) {
  if (!IsHttpUrl(request.baseUrl)) return Failure(kPublishBadRequest, "the base URL is not http(s): " + request.baseUrl);
  for (const std::string& url : request.preDownloadUrls) {
    if (!IsHttpUrl(url)) return Failure(kPublishBadRequest, "the pre-download URL is not http(s): " + url);
  }
  std::string publicKey;
  // The key is tried here, before any file is written, so a bad key fails early; the derived
  // public key is not used further.
  if (request.signing && !Ed25519PublicKeyOf(request.signing->privateKeyPem, &publicKey)) {
    return Failure(kPublishSigningFailed, "the signing key is no Ed25519 private key");
  }
  if (!MayReplace(out)) {
    return Failure(kPublishOutFolderInUse, out + " is neither empty nor a published tree; it is left alone");
  }
  PublishResult game = CheckSource(request.game, kGameLayout, out);
  // The game is checked first and its failure is returned without checking the launcher. Without a
  // launcher, the game's result is the answer.
  if (game.code != kPublishOk || !request.launcher) return game;
  return CheckSource(*request.launcher, kLauncherLayout, out);
}

// The files a release ships, relative to its folder: the launcher's by the launcher's own
// rule; for the game every file but a version map left in it.
std::vector<std::string> ReleaseFiles(const std::string& folder, const ProductLayout& layout) {
  std::vector<std::string> files;
  if (layout.launcher) {
    for (std::string& path : LauncherFiles(folder)) {
      // Names the launcher rule returns but that are absent on disk are dropped rather than
      // treated as failures.
      if (FileExists(JoinPath(folder, path))) files.push_back(std::move(path));
    }
    return files;
  }
  for (std::string& path : RelativeFilesBelow(folder, "")) {
    // Map files left in a game folder are skipped so they are not shipped as content.
    if (path != kGameMapFile && path != kTempGameMapFile) files.push_back(std::move(path));
  }
  return files;
}

PublishResult CheckNames(const std::vector<std::string>& files, const ReleaseSource& source,
                         const ProductLayout& layout) {
  for (const std::string& path : files) {
    // Each path must be one a version map can express. Names the tree writes for itself (the
    // version key, both record files, anything below the patch root) are refused because they
    // would collide.
    if (!IsSafeRelativePath(path)) {
      return Failure(kPublishReservedName, "a version map cannot name " + JoinPath(source.folder, path));
    }
    if (path == kVersionKey || path == kReleaseRecordFile || path == kLauncherRecordFile ||
        path.starts_with(std::string(kPatchRootFolder) + "/")) {
      return Failure(kPublishReservedName, JoinPath(source.folder, path) + " takes a name the " +
                                               layout.name + " tree uses for itself");
    }
  }
  // A negative size means the game executable is missing; the naming marker of each game patch set
  // is built from it.
  if (!layout.launcher && FileSize(JoinPath(source.folder, system::kGameExecutableName)) < 0) {
    return Failure(kPublishBadRequest, "the game release has no " + std::string(system::kGameExecutableName));
  }
  return {};
}

// Copies the files and describes the copies, so the map says what is served.
PublishResult CopyRelease(const std::string& from, const std::vector<std::string>& files, const std::string& to,
                          VersionMap* map) {
  for (const std::string& path : files) {
    std::string target = JoinPath(to, path);
    CreateParentFolders(target);
    std::error_code ec;
    fs::copy_file(JoinPath(from, path), target, fs::copy_options::overwrite_existing, ec);
    if (ec) return Failure(kPublishUnreadable, "cannot copy " + JoinPath(from, path) + ": " + ec.message());
  }
  map->clear();
  // The map is built from the copies, not the sources, so it describes the served bytes. A size
  // mismatch means some copy could not be hashed.
  HashFiles(to, files, map);
  if (map->size() != files.size()) return Failure(kPublishUnreadable, "cannot read back the files copied to " + to);
  return {};
}

PublishResult WritePatch(const std::string& oldPath, const std::string& newPath, const std::string& patchPath,
                         VersionEntry* entry) {
  CreateParentFolders(patchPath);
  patch::PatchMakeResult made = patch::MakePatchFile(oldPath, newPath, patchPath);
  if (made.code != patch::kMakeOk) return Failure(kPublishPatchFailed, made.text);
  // A null entry means the patch is written but recorded nowhere, as for the naming marker.
  if (entry != nullptr && !Md5OfFile(patchPath, &entry->md5, &entry->size)) {
    return Failure(kPublishPatchFailed, "cannot read back " + patchPath);
  }
  return {};
}

// Launchers probe for the game executable's patch to learn the ".patch" naming, so every
// game patch folder has it: the real patch when the executable changed, otherwise one
// that leads to the same bytes and is not listed.
PublishResult WriteNamingMarker(const std::string& earlierFolder, const std::string& content,
                                const std::string& patchFolder) {
  std::string marker = JoinPath(patchFolder, PatchNamingMarker());
  // When the loop in WritePatchSet already wrote a real patch at the marker path, that patch is
  // kept.
  if (FileExists(marker)) return {};
  std::string newExe = JoinPath(content, system::kGameExecutableName);
  std::string oldExe = JoinPath(earlierFolder, system::kGameExecutableName);
  // If the earlier release has no executable, the patch leads from the new executable to itself.
  return WritePatch(FileExists(oldExe) ? oldExe : newExe, newExe, marker, nullptr);
}

// "patchs/<earlier>/": a patch for every file that both releases have with different
// bytes, and their list. Files new in the release are fetched whole.
PublishResult WritePatchSet(const ReleaseSource& source, const ProductLayout& layout, const VersionMap& files,
                            const std::string& content, const EarlierRelease& earlier, PatchSetSummary* summary) {
  std::string patchFolder =
      JoinPath(content, JoinPath(kPatchRootFolder, PatchFolderName(earlier.version, layout.launcher)));
  CreateDirectoryTree(patchFolder);
  VersionMap earlierFiles;
  // The earlier release is hashed from its own folder with the same file rule as the new release.
  HashFiles(earlier.folder, ReleaseFiles(earlier.folder, layout), &earlierFiles);
  VersionMap patches;
  summary->fromVersion = earlier.version;
  for (const auto& [path, entry] : files) {
    auto old = earlierFiles.find(path);
    // Files new in the release get no patch and are fetched whole; unchanged digests need none.
    // Only files present in both releases with different MD5 get a patch. Files that exist only in
    // the earlier release are ignored.
    if (old == earlierFiles.end() || old->second.md5 == entry.md5) continue;
    VersionEntry& patchEntry = patches[path];
    PublishResult made = WritePatch(JoinPath(earlier.folder, path), JoinPath(content, path),
                                    JoinPath(patchFolder, path + kPatchExtension), &patchEntry);
    if (made.code != kPublishOk) return made;
    summary->patches += 1;
    summary->bytes += patchEntry.size;
  }
  if (!layout.launcher) {
    PublishResult marker = WriteNamingMarker(earlier.folder, content, patchFolder);
    if (marker.code != kPublishOk) return marker;
  }
  std::string list = JoinPath(patchFolder, kPatchListFile);
  // The list is written even when no file changed, in server map format under the new version, so
  // every earlier release gets a list.
  if (!WriteFileAtomic(list, FormatServerVersionMap(patches, source.version))) {
    return Failure(kPublishWriteFailed, "cannot write " + list);
  }
  return {};
}

// The files of `folder` that `listed` names, with their digests as they are served.
bool RecordFiles(const std::string& folder, const VersionMap& listed, const std::string& suffix, RecordedFiles* files) {
  for (const auto& [path, entry] : listed) {
    // The version key entry names no file and is left out.
    if (path == kVersionKey) continue;
    RecordedFile& file = (*files)[path];
    file.md5 = entry.md5;
    // SHA-256 and size are read from the served file with the suffix appended, so patches are
    // hashed under their patch names, while the MD5 is copied from the list.
    if (!Sha256OfFile(JoinPath(folder, path + suffix), &file.sha256, &file.size)) return false;
  }
  return true;
}

// "release_record.json" beside the product's map: the served files and patches, signed.
PublishResult WriteReleaseRecord(const PublishRequest& request, const ReleaseSource& source,
                                 const ProductLayout& layout, const std::string& content, const VersionMap& map,
                                 int64_t counter) {
  // Each record carries both product versions, the shared counter and the request's expiry.
  ReleaseRecord record{layout.name, source.version, request.game.version,
                       request.launcher ? request.launcher->version : std::string(), counter,
                       request.signing->expires, {}, {}};
  bool read = RecordFiles(content, map, "", &record.files);
  for (const EarlierRelease& earlier : source.earlier) {
    const std::string folder = PatchFolderName(earlier.version, layout.launcher);
    const std::string patchFolder = JoinPath(content, JoinPath(kPatchRootFolder, folder));
    VersionMap patches;
    // Once read is false, the remaining patch sets are skipped by short-circuit, and one error
    // covers them all.
    read = read && LoadVersionMap(JoinPath(patchFolder, kPatchListFile), &patches, nullptr) &&
           RecordFiles(patchFolder, patches, kPatchExtension, &record.patches[folder]);
  }
  if (!read) return Failure(kPublishUnreadable, "cannot read back the files below " + content);
  // The same formatted body is both signed and written with its signature, so the stored body
  // bytes are exactly the signed ones.
  const std::string body = FormatRecordBody(record);
  std::string signature;
  if (!SignEd25519(request.signing->privateKeyPem, body, &signature)) {
    return Failure(kPublishSigningFailed, "the signing key is no Ed25519 private key");
  }
  if (!WriteFileAtomic(JoinPath(content, kReleaseRecordFile), FormatSignedRecord(body, signature))) {
    return Failure(kPublishWriteFailed, "cannot write " + JoinPath(content, kReleaseRecordFile));
  }
  return {};
}

PublishResult PublishProduct(const PublishRequest& request, const ReleaseSource& source, const ProductLayout& layout,
                             const std::string& tree, int64_t counter, std::string* mapText,
                             ProductSummary* summary) {
  std::vector<std::string> files = ReleaseFiles(source.folder, layout);
  PublishResult result = CheckNames(files, source, layout);
  std::string content = JoinPath(tree, layout.name);
  VersionMap map;
  // Names are checked before copying, so a rejected release copies nothing.
  if (result.code == kPublishOk) result = CopyRelease(source.folder, files, content, &map);
  if (result.code != kPublishOk) return result;
  *mapText = FormatServerVersionMap(map, source.version);
  CreateDirectoryTree(content);  // a release without files has made no folder yet
  if (!WriteFileAtomic(JoinPath(content, layout.mapFile), *mapText)) {
    return Failure(kPublishWriteFailed, "cannot write " + JoinPath(content, layout.mapFile));
  }
  *summary = {layout.name, source.version, static_cast<int32_t>(map.size()), 0, {}};
  // Product bytes total the full files; each patch set adds its own count and bytes as it is
  // written.
  for (const auto& [path, entry] : map) summary->bytes += entry.size;
  for (const EarlierRelease& earlier : source.earlier) {
    // emplace_back gives WritePatchSet a fresh summary for each earlier release, in the order they
    // were given.
    result = WritePatchSet(source, layout, map, content, earlier, &summary->patchSets.emplace_back());
    if (result.code != kPublishOk) return result;
  }
  if (!request.signing) return {};
  return WriteReleaseRecord(request, source, layout, content, map, counter);
}

// The signed records' counter: the one asked for, else one above the tree being replaced.
int64_t RecordCounter(const PublishRequest& request, const std::string& out) {
  // Unsigned publishing uses 0, which is also what the result reports.
  if (!request.signing) return 0;
  if (request.signing->counter) return *request.signing->counter;
  std::string text;
  SignedRecord previous;
  // Only the game's record in the current output is consulted. If it is missing or does not parse,
  // counting starts at 1. Example: a kept record with counter 7 gives 8.
  if (!ReadWholeFile(JoinPath(JoinPath(out, kGameContentFolder), kReleaseRecordFile), &text) ||
      !ParseSignedRecord(text, &previous, nullptr)) {
    return 1;
  }
  return previous.record.counter + 1;
}

PublishResult BuildTree(const PublishRequest& request, const std::string& tree, int64_t counter) {
  PublishResult result;
  result.counter = counter;
  std::string gameMap, launcherMap;
  // The launcher is published only after the game succeeds. Products gets an entry for each
  // attempted product, including one that failed.
  PublishResult step =
      PublishProduct(request, request.game, kGameLayout, tree, counter, &gameMap, &result.products.emplace_back());
  if (step.code == kPublishOk && request.launcher) {
    step = PublishProduct(request, *request.launcher, kLauncherLayout, tree, counter, &launcherMap,
                          &result.products.emplace_back());
  }
  if (step.code != kPublishOk) return step;
  if (!request.newsFolder.empty()) {
    // News errors come back as text and are reported as a bad request.
    const std::string error = PublishNews(request.newsFolder, JoinPath(tree, kNewsTreeFolder));
    if (!error.empty()) return Failure(kPublishBadRequest, error);
  }
  std::string gate = JoinPath(tree, kGateUrlsPath);
  CreateParentFolders(gate);
  // The gate answers are written after all content exists, and they use the game's map text so
  // "CDN" can carry it.
  if (!WriteFileAtomic(gate, FormatGateAnswer(request, gameMap)) ||
      !WriteFileAtomic(JoinPath(tree, kPreDownloadPath), FormatPreDownloadAnswer(request))) {
    return Failure(kPublishWriteFailed, "cannot write the gate answers below " + tree);
  }
  return result;
}

// A new empty folder beside `out`, named after it, readable by any web server.
std::string MakeSiblingFolder(const std::string& out, const char* role) {
  // mkdtemp replaces the trailing XXXXXX with a unique suffix and creates the folder with mode
  // 0700. The chmod to 0755 lets a web server read it. Sharing the output's parent keeps the later
  // rename within one folder.
  std::string pattern = out + "." + role + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) return {};
  return pattern;
}

void RemoveTree(const std::string& folder) {
  std::error_code ec;
  // Errors are ignored, so a partly removed folder may remain.
  fs::remove_all(folder, ec);
}

// Swaps the finished tree in; the earlier one, when there was one, goes afterwards.
PublishResult MoveIntoPlace(const std::string& staging, const std::string& out) {
  std::error_code ec;
  std::string previous;
  if (fs::exists(out, ec)) {
    // The old tree is renamed onto a fresh empty sibling, which a directory rename may replace.
    previous = MakeSiblingFolder(out, "previous");
    if (previous.empty()) return Failure(kPublishWriteFailed, "cannot create a folder beside " + out);
    fs::rename(out, previous, ec);  // replaces the empty folder
    if (ec) {
      RemoveTree(previous);
      return Failure(kPublishWriteFailed, "cannot move " + out + " aside: " + ec.message());
    }
  }
  // If this rename fails after the old tree was moved aside, the old tree remains in the
  // "previous" sibling and out no longer exists.
  fs::rename(staging, out, ec);
  if (ec) return Failure(kPublishWriteFailed, "cannot move the new tree to " + out + ": " + ec.message());
  // The old tree is deleted only after the new one is in place.
  if (!previous.empty()) RemoveTree(previous);
  return {};
}

Json::Value UrlList(const std::vector<std::string>& urls) {
  Json::Value list(Json::arrayValue);
  for (const std::string& url : urls) list.append(url);
  return list;
}

std::string ContentUrl(const std::string& baseUrl, const char* folder) {
  // A trailing slash is added so the result serves as a base for relative content paths.
  return net::JoinUrl(baseUrl, std::string(folder) + "/");
}

}  // namespace

std::string FormatGateAnswer(const PublishRequest& request, const std::string& gameMapText) {
  const RemoteSettings& remote = request.remote;
  Json::Value others(Json::objectValue);
  others["PatchOption"] = remote.patchOption;
  others["UseWebExtraParam"] = remote.useWebExtraParam;
  others["PreDlcCheck"] = remote.preDlcCheck;
  // Optional keys are written only when set, non-empty or true.
  if (!remote.activityAddr.empty()) others["ActivityAddr"] = remote.activityAddr;
  if (!request.newsFolder.empty()) others["NewsAddr"] = ContentUrl(request.baseUrl, kNewsTreeFolder);
  if (remote.forceLauncherUpdate) others["ForceUpdateLauncher"] = "1";
  if (remote.transToGame) others["TransToGame"] = *remote.transToGame;
  // The launcher content URL appears only when a launcher is published.
  if (request.launcher) others["DlcAddr"] = UrlList({ContentUrl(request.baseUrl, kLauncherContentFolder)});
  if (!request.preDownloadUrls.empty()) others["PreDlcAddr"] = UrlList(request.preDownloadUrls);
  Json::Value root(Json::objectValue);
  root["DlcAddr"] = UrlList({ContentUrl(request.baseUrl, kGameContentFolder)});
  // With gameMapInGateAnswer, the whole game map text is embedded in the answer.
  if (request.gameMapInGateAnswer) root["CDN"] = gameMapText;
  // Others is serialized to a compact JSON string and stored as a string value, not as a nested
  // object.
  root["Others"] = WriteJsonCompact(others);
  return WriteJson(root);
}

std::string FormatPreDownloadAnswer(const PublishRequest& request) {
  Json::Value root(Json::objectValue);
  // info is always present. It stays an empty array without pre-download URLs, and otherwise holds
  // one string: the compact JSON of the address object.
  Json::Value& info = root["info"] = Json::Value(Json::arrayValue);
  if (!request.preDownloadUrls.empty()) {
    Json::Value addresses(Json::objectValue);
    addresses["pc_addr"] = UrlList(request.preDownloadUrls);
    info.append(WriteJsonCompact(addresses));
  }
  return WriteJson(root);
}

std::string GameContentUrl(const std::string& baseUrl) { return ContentUrl(baseUrl, kGameContentFolder); }

PublishResult PublishRelease(const PublishRequest& request) {
  // The output path is made absolute and normalized, and a trailing slash is dropped (a lone "/"
  // is kept), so sibling names and the inside check see one form. Example: "site/" run from /srv
  // becomes "/srv/site".
  std::string out = fs::absolute(request.outFolder).lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  PublishResult result = CheckRequest(request, out);
  if (result.code != kPublishOk) return result;
  // The parent must exist before mkdtemp can create the sibling folder.
  CreateDirectoryTree(ParentFolder(out));
  std::string staging = MakeSiblingFolder(out, "partial");
  if (staging.empty()) return Failure(kPublishWriteFailed, "cannot create a folder beside " + out);
  // The counter is read from the current output before the output is replaced.
  result = BuildTree(request, staging, RecordCounter(request, out));
  if (result.code == kPublishOk) {
    PublishResult moved = MoveIntoPlace(staging, out);
    if (moved.code != kPublishOk) result = moved;
  }
  // On any failure, including a failed move, the staging folder is deleted.
  if (result.code != kPublishOk) RemoveTree(staging);
  return result;
}

}  // namespace vht
