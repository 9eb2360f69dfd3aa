// Publishing a release: turns the folder of a new game release (and optionally of a
// launcher release) into the tree that a plain web server serves as both the gate and
// the content server, with patches from every earlier release it is given. Runs on the
// caller's thread; holds one old and one new file in memory while it makes a patch.
//
// The tree, for a base URL B at which it is served:
//   get/urls, pre_download                 static gate answers (B is the gate base URL)
//   game/version_map.txt, game/<files>     the game's content (B + "game/")
//   game/patchs/<old>/patch_list.txt       patches from each earlier game release, with
//   game/patchs/<old>/<path>.patch         the game executable's patch as the marker
//   launcher/launcher_version_map.txt, launcher/<files>, launcher/patchs/<old_with_>/…
//   news/<language>.json, news/images/<picture>   the news, when a news folder is given
//   game/release_record.json, launcher/release_record.json   with a signing key only:
//                                          the signed records of update/release_record.h
// The same input gives the same bytes. The tree is built beside the output folder and
// renamed into place, so a server never sees half of it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vht {

inline constexpr char kGameContentFolder[] = "game";
inline constexpr char kLauncherContentFolder[] = "launcher";

struct EarlierRelease {
  std::string folder;
  std::string version;
};

struct ReleaseSource {
  std::string folder;
  std::string version;  // the game's is F1_F2_F3; the launcher's any plain name
  std::vector<EarlierRelease> earlier;
};

// The remote configuration the gate hands to launchers ("Others").
struct RemoteSettings {
  int32_t patchOption = 2;  // streaming applier
  std::string activityAddr;
  bool forceLauncherUpdate = false;
  bool preDlcCheck = false;
  bool useWebExtraParam = false;
  std::optional<Json::Value> transToGame;
};

// Signs the release: each product's tree gets its signed release record.
struct SigningRequest {
  std::string privateKeyPem;  // Ed25519, PKCS#8 PEM
  // Grows with every release; without one, the counter of the tree in the output folder
  // plus one (1 for a new tree).
  std::optional<int64_t> counter;
  int64_t expires = 0;  // seconds since 1970-01-01 UTC
};

struct PublishRequest {
  std::string outFolder;
  std::string baseUrl;  // http(s) URL at which outFolder will be served
  ReleaseSource game;
  std::optional<ReleaseSource> launcher;
  RemoteSettings remote;
  bool gameMapInGateAnswer = false;  // "CDN": launchers then skip fetching the map
  // Content base URLs of the next release (its own published "game/" folder); with
  // none, launchers find nothing to pre-download.
  std::vector<std::string> preDownloadUrls;
  // A folder of per-language news documents and their pictures; empty for no news.
  std::string newsFolder;
  std::optional<SigningRequest> signing;
};

// Results of PublishRelease; stable numbers.
enum PublishCode : int {
  kPublishOk = 0,
  kPublishBadRequest = -1,       // a version, URL or folder launchers could not use
  kPublishUnreadable = -2,       // a release file cannot be read or copied
  kPublishReservedName = -3,     // a release file would take a name the tree uses itself
  kPublishPatchFailed = -4,
  kPublishWriteFailed = -5,
  kPublishOutFolderInUse = -6,   // the output folder holds something that is not a tree
  kPublishSigningFailed = -7,    // the key is no Ed25519 private key
};

struct PatchSetSummary {
  std::string fromVersion;
  int32_t patches = 0;
  int64_t bytes = 0;
};

struct ProductSummary {
  std::string name;  // kGameContentFolder or kLauncherContentFolder
  std::string version;
  int32_t files = 0;
  int64_t bytes = 0;
  std::vector<PatchSetSummary> patchSets;
};

struct PublishResult {
  int code = kPublishOk;
  std::string text;  // empty on success
  std::vector<ProductSummary> products;
  int64_t counter = 0;  // the signed records' counter; 0 when unsigned
};

PublishResult PublishRelease(const PublishRequest& request);

// The game content's base URL of a tree served at `baseUrl` (its "game/" folder): what
// the current release's gate answers name when that tree holds the next release.
std::string GameContentUrl(const std::string& baseUrl);

// The gate's answers to "get/urls?key=…" and "pre_download?udid=…". `gameMapText` is
// the game's version map as served, used when the request asks for "CDN".
std::string FormatGateAnswer(const PublishRequest& request, const std::string& gameMapText);
std::string FormatPreDownloadAnswer(const PublishRequest& request);

}  // namespace vht
