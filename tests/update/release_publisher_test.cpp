// The publisher against the stand-in game's releases: the map describes the served
// files, every changed file has a patch our applier turns into the new bytes, unchanged
// and new files have none, every game patch folder has the naming marker, the gate
// answers carry the base URL and the remote configuration, a second run writes the
// same bytes, and a signed release's records vouch for every served file and patch.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "base/file_util.h"
#include "base/json_util.h"
#include "base/ed25519.h"
#include "base/md5.h"
#include "base/sha256.h"
#include "patch/streaming_patch_applier.h"
#include "support/release_fixture.h"
#include "support/stand_in_game/stand_in_launch.h"
#include "support/temp_dir.h"
#include "update/content_tree.h"
#include "update/gate.h"
#include "update/release_publisher.h"
#include "update/release_record.h"
#include "update/version_map.h"

namespace vht {
namespace {

using Files = std::map<std::string, std::string>;  // relative path → bytes

std::string Read(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path;
  return bytes;
}

Files FilesBelow(const std::string& folder) {
  Files files;
  for (const std::string& path : ListFilesRecursive(folder)) files[path.substr(folder.size() + 1)] = Read(path);
  return files;
}

// Files and folders, so that a folder left behind shows too.
std::set<std::string> EntriesBelow(const std::string& folder) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) entries.insert(entry.path());
  return entries;
}

VersionMap LoadMap(const std::string& path) {
  VersionMap map;
  std::string error;
  EXPECT_TRUE(LoadVersionMap(path, &map, &error)) << path << ": " << error;
  return map;
}

std::set<std::string> PathsOf(const VersionMap& map) {
  std::set<std::string> paths;
  for (const auto& [path, entry] : map) paths.insert(path);
  return paths;
}

class ReleasePublisherTest : public ::testing::Test {
 protected:
  std::string ReleaseFolder(int n) const { return dir / ("releases/" + std::to_string(n)); }
  void WriteReleases(std::initializer_list<int> releases) const {
    for (int n : releases) ASSERT_TRUE(test::WriteGameRelease(ReleaseFolder(n), n, test::StandInGamePath()));
  }
  PublishRequest GameRequest(int newest, const std::vector<int>& earlier) const {
    PublishRequest request;
    request.outFolder = dir / "tree";
    request.baseUrl = "http://127.0.0.1:8080/rel/";
    request.game = {ReleaseFolder(newest), test::FixtureGameVersion(newest), {}};
    for (int n : earlier) request.game.earlier.push_back({ReleaseFolder(n), test::FixtureGameVersion(n)});
    return request;
  }
  static void Publish(const PublishRequest& request) {
    PublishResult result = PublishRelease(request);
    ASSERT_EQ(result.code, kPublishOk) << result.text;
  }
  // The patch folder of `from` lists exactly the files whose bytes changed, and each
  // patch leads from the old bytes to the new ones.
  void ExpectPatches(const std::string& content, const std::string& oldFolder, const std::string& oldVersion,
                     const std::string& newVersion) const {
    std::string patches = JoinPath(content, "patchs/" + oldVersion);
    VersionMap list = LoadMap(patches + "/patch_list.txt");
    EXPECT_EQ(VersionOf(list), newVersion);
    list.erase(kVersionKey);
    Files before = FilesBelow(oldFolder);
    std::set<std::string> changed;
    for (const auto& [path, bytes] : Served(content)) {
      auto old = before.find(path);
      std::string patch = JoinPath(patches, path + ".patch");
      if (old == before.end() || old->second == bytes) {
        EXPECT_TRUE(path == "TARN.exe" || !FileExists(patch)) << path;
        continue;
      }
      changed.insert(path);
      ASSERT_EQ(list.count(path), 1u) << path;
      EXPECT_EQ(list.at(path), (VersionEntry{Md5OfBuffer(Read(patch)), FileSize(patch)})) << path;
      EXPECT_EQ(Applied(JoinPath(oldFolder, path), patch), bytes) << path;
    }
    EXPECT_EQ(PathsOf(list), changed);
    EXPECT_TRUE(FileExists(JoinPath(patches, "TARN.exe.patch")));
  }
  // The files served for a product: its folder without the map and the patches.
  static Files Served(const std::string& content) {
    Files files = FilesBelow(content);
    std::erase_if(files, [](const auto& file) {
      return file.first.ends_with("version_map.txt") || file.first.starts_with("patchs/");
    });
    return files;
  }
  std::string Applied(const std::string& oldPath, const std::string& patch) const {
    std::string out = dir / "applied";
    patch::StreamingApplyResult result = patch::ApplyPatchStreaming(oldPath, out, patch);
    EXPECT_EQ(result.code, patch::kStreamingOk) << patch::DescribeStreamingResult(result);
    return Read(out);
  }

  test::TempDir dir;
};

TEST_F(ReleasePublisherTest, FixtureReleasesDifferAsTheirHeaderSays) {
  WriteReleases({1, 2});
  Files one = FilesBelow(ReleaseFolder(1)), two = FilesBelow(ReleaseFolder(2));
  std::set<std::string> changed, unchanged, added, removed;
  for (const auto& [path, bytes] : two) {
    if (!one.count(path)) added.insert(path);
    else (one[path] == bytes ? unchanged : changed).insert(path);
  }
  for (const auto& [path, bytes] : one) {
    if (!two.count(path)) removed.insert(path);
  }
  EXPECT_EQ(changed, (std::set<std::string>{"TARN.exe", "TARN_Data/Resources/unity_default_resources",
                                            "TARN_Data/globalgamemanagers", "TARN_Data/level0",
                                            "TARN_Data/sharedassets0.assets"}));
  EXPECT_EQ(unchanged, (std::set<std::string>{"TARN_Data/Plugins/x86_64/lib_burst_generated.so",
                                              "TARN_Data/StreamingAssets/intro movie.bytes",
                                              "TARN_Data/empty.txt"}));
  EXPECT_EQ(added, std::set<std::string>{"TARN_Data/release2.notes"});
  EXPECT_EQ(removed, std::set<std::string>{"TARN_Data/release1.notes"});
  EXPECT_EQ(two["TARN.exe"].substr(0, 4), Read(test::StandInGamePath()).substr(0, 4));
  EXPECT_NE(std::filesystem::status(ReleaseFolder(2) + "/TARN.exe").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  WriteReleases({1});
  EXPECT_EQ(FilesBelow(ReleaseFolder(1)), one);
}

TEST_F(ReleasePublisherTest, MapDescribesTheServedFilesAndChangedFilesHaveWorkingPatches) {
  WriteReleases({1, 2, 3});
  Publish(GameRequest(3, {1, 2}));
  std::string content = dir / "tree/game";
  VersionMap map = LoadMap(content + "/version_map.txt");
  EXPECT_EQ(VersionOf(map), "1_0_3");
  map.erase(kVersionKey);
  Files release = FilesBelow(ReleaseFolder(3));
  EXPECT_EQ(Served(content), release);
  ASSERT_EQ(PathsOf(map).size(), release.size());
  for (const auto& [path, bytes] : release) {
    EXPECT_EQ(map[path], (VersionEntry{Md5OfBuffer(bytes), static_cast<int64_t>(bytes.size())})) << path;
  }
  EXPECT_NE(Read(content + "/version_map.txt").find("\n\t\"version\" : \n\t{\n\t\t\"md5\" : \"1_0_3\""),
            std::string::npos);
  for (int old : {1, 2}) ExpectPatches(content, ReleaseFolder(old), test::FixtureGameVersion(old), "1_0_3");
  int64_t patchBytes = 0;
  for (const auto& [path, entry] : LoadMap(content + "/patchs/1_0_2/patch_list.txt")) patchBytes += entry.size;
  EXPECT_LT(patchBytes, 64 * 1024) << "the fixture's changes are small, so are their patches";
}

// The signed record of each product names every served file and patch by its SHA-256,
// verifies with the key's public half, and counts up from the tree it replaces.
TEST_F(ReleasePublisherTest, ASignedReleaseRecordsEveryServedFileAndPatch) {
  WriteReleases({1, 2});
  Ed25519KeyPair key;
  ASSERT_TRUE(GenerateEd25519Key(&key));
  PublishRequest request = GameRequest(2, {1});
  request.launcher = ReleaseSource{dir / "launcher release", "2.0.1", {}};
  CreateDirectoryTree(request.launcher->folder);
  request.signing = SigningRequest{key.privatePem, std::nullopt, 1900000000};
  auto readRecord = [this, &key](const std::string& product) {
    std::string text = Read(dir / ("tree/" + product + "/release_record.json"));
    SignedRecord parsed;
    std::string error;
    EXPECT_TRUE(ParseSignedRecord(text, &parsed, &error)) << error;
    EXPECT_TRUE(IsSignedByAnyOf(parsed, {key.publicKey}));
    return parsed.record;
  };
  Publish(request);
  const ReleaseRecord game = readRecord("game");
  EXPECT_EQ(game.product, "game");
  EXPECT_EQ(game.version, "1_0_2");
  EXPECT_EQ(game.launcherVersion, "2.0.1");
  EXPECT_EQ(game.counter, 1);
  EXPECT_EQ(game.expires, 1900000000);
  Files served = Served(dir / "tree/game");
  served.erase("release_record.json");
  ASSERT_EQ(game.files.size(), served.size());
  const VersionMap map = LoadMap(dir / "tree/game/version_map.txt");
  for (const auto& [path, bytes] : served) {
    const RecordedFile& file = game.files.at(path);
    EXPECT_EQ(file.sha256, Sha256OfBuffer(bytes)) << path;
    EXPECT_EQ((VersionEntry{file.md5, file.size}), map.at(path)) << path;
  }
  VersionMap patches = LoadMap(dir / "tree/game/patchs/1_0_1/patch_list.txt");
  patches.erase(kVersionKey);
  ASSERT_EQ(game.patches.at("1_0_1").size(), patches.size());
  for (const auto& [path, entry] : patches) {
    EXPECT_EQ(game.patches.at("1_0_1").at(path).sha256,
              Sha256OfBuffer(Read(dir / ("tree/game/patchs/1_0_1/" + path + ".patch"))))
        << path;
  }
  EXPECT_EQ(readRecord("launcher").version, "2.0.1");
  // The old launchers' view is unchanged: the map has no new member.
  EXPECT_EQ(Read(dir / "tree/game/version_map.txt").find("sha256"), std::string::npos);

  Publish(request);
  EXPECT_EQ(readRecord("game").counter, 2) << "one above the tree it replaced";
  request.signing->counter = 7;
  Publish(request);
  EXPECT_EQ(readRecord("launcher").counter, 7);

  const std::set<std::string> before = EntriesBelow(dir / "tree");
  request.signing->privateKeyPem = "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
  EXPECT_EQ(PublishRelease(request).code, kPublishSigningFailed);
  EXPECT_EQ(EntriesBelow(dir / "tree"), before);
}

// Launchers probe the executable's patch to learn the naming, so it is there even when
// the executable did not change (then unlisted, leading to the same bytes).
TEST_F(ReleasePublisherTest, NamingMarkerIsThereWhenTheExecutableDidNotChange) {
  WriteReleases({1});
  std::string exe = Read(ReleaseFolder(1) + "/TARN.exe");
  struct Case { const char* name; bool oldHasExecutable; };
  for (const Case& c : {Case{"same executable", true}, Case{"no executable before", false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir folders;
    folders.Write("old/TARN_Data/level0", "old level");
    if (c.oldHasExecutable) folders.Write("old/TARN.exe", exe);
    folders.Write("new/TARN_Data/level0", "new level");
    folders.Write("new/TARN.exe", exe);
    PublishRequest request = GameRequest(1, {});
    request.game = {folders / "new", "1_0_2", {{folders / "old", "1_0_1"}}};
    Publish(request);
    std::string patches = dir / "tree/game/patchs/1_0_1";
    EXPECT_EQ(PathsOf(LoadMap(patches + "/patch_list.txt")), (std::set<std::string>{"TARN_Data/level0", "version"}));
    EXPECT_EQ(Applied(folders / (c.oldHasExecutable ? "old/TARN.exe" : "new/TARN.exe"), patches + "/TARN.exe.patch"),
              exe);
  }
}

TEST_F(ReleasePublisherTest, SameInputGivesTheSameBytesAndANewReleaseReplacesTheTree) {
  WriteReleases({1, 2, 3});
  Publish(GameRequest(2, {1}));
  Files first = FilesBelow(dir / "tree");
  Publish(GameRequest(2, {1}));
  EXPECT_EQ(FilesBelow(dir / "tree"), first);
  PublishRequest elsewhere = GameRequest(2, {1});
  elsewhere.outFolder = dir / "other/tree/";
  Publish(elsewhere);
  EXPECT_EQ(FilesBelow(dir / "other/tree"), first);

  Publish(GameRequest(3, {2}));
  Files third = FilesBelow(dir / "tree");
  EXPECT_EQ(third.count("game/TARN_Data/release2.notes"), 0u);
  EXPECT_EQ(third.count("game/patchs/1_0_1/patch_list.txt"), 0u);
  EXPECT_EQ(third.count("game/patchs/1_0_2/patch_list.txt"), 1u);
  std::set<std::string> beside;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) beside.insert(entry.path().filename());
  EXPECT_EQ(beside, (std::set<std::string>{"other", "releases", "tree"}));
}

TEST_F(ReleasePublisherTest, LauncherFilesFollowTheLaunchersOwnRule) {
  WriteReleases({1});
  test::TempDir launcher;
  for (const char* version : {"old", "new"}) {
    launcher.Write(std::string(version) + "/launcher", std::string("launcher binary ") + version);
    launcher.Write(std::string(version) + "/resources.zip", "skins");
    launcher.Write(std::string(version) + "/cef/locales/en-US.pak", std::string("pak ") + version);
    launcher.Write(std::string(version) + "/unrelated.txt", "not shipped");
  }
  PublishRequest request = GameRequest(1, {});
  request.launcher = ReleaseSource{launcher / "new", "2.1.0", {{launcher / "old", "2.0.1"}}};
  Publish(request);
  std::string content = dir / "tree/launcher";
  VersionMap map = LoadMap(content + "/launcher_version_map.txt");
  EXPECT_EQ(VersionOf(map), "2.1.0");
  EXPECT_EQ(PathsOf(map), (std::set<std::string>{"cef/locales/en-US.pak", "launcher", "resources.zip", "version"}));
  EXPECT_FALSE(FileExists(content + "/unrelated.txt"));
  VersionMap patches = LoadMap(content + "/patchs/2_0_1/patch_list.txt");
  EXPECT_EQ(PathsOf(patches), (std::set<std::string>{"cef/locales/en-US.pak", "launcher", "version"}));
  EXPECT_EQ(Applied(launcher / "old/launcher", content + "/patchs/2_0_1/launcher.patch"), "launcher binary new");
  EXPECT_FALSE(FileExists(content + "/patchs/2_0_1/TARN.exe.patch"));
}

// A launcher release that ships none of the launcher's files still tells launchers
// that they are current.
TEST_F(ReleasePublisherTest, ALauncherReleaseWithoutLauncherFilesServesAnEmptyMap) {
  WriteReleases({1});
  test::TempDir launcher;
  launcher.Write("unrelated.txt", "not shipped");
  PublishRequest request = GameRequest(1, {});
  request.launcher = ReleaseSource{launcher.path(), "1.0.0", {}};
  Publish(request);
  VersionMap map = LoadMap(dir / "tree/launcher/launcher_version_map.txt");
  EXPECT_EQ(PathsOf(map), std::set<std::string>{"version"});
}

Json::Value ParsedOrNull(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(ParseJson(text, &value, &error)) << error << "\n" << text;
  return value;
}

// The launcher's own readers find in the answers what the request asked for.
void ExpectLauncherReads(const PublishRequest& request, const std::string& answer) {
  std::vector<std::string> content, next, announced;
  std::string error;
  EXPECT_TRUE(ParseDlcAddresses(answer, &content, &next, &error, true)) << error;
  EXPECT_EQ(content, std::vector<std::string>{"http://127.0.0.1:8080/rel/game/"});
  EXPECT_EQ(next, request.preDownloadUrls);
  EXPECT_EQ(ParsePreDownloadAnswer(FormatPreDownloadAnswer(request), &announced, &error),
            !request.preDownloadUrls.empty());
  EXPECT_EQ(announced, request.preDownloadUrls);
  RemoteConfig remote;
  LauncherGateAnswer launcher = ReadLauncherGateAnswer(answer, &remote);
  EXPECT_EQ(launcher.usable, request.launcher.has_value());
  EXPECT_EQ(launcher.contentUrls, request.launcher ? std::vector<std::string>{"http://127.0.0.1:8080/rel/launcher/"}
                                                  : std::vector<std::string>{});
  EXPECT_EQ(remote.patchOption, request.remote.patchOption);
  EXPECT_EQ(remote.useWebExtraParam, request.remote.useWebExtraParam);
  EXPECT_EQ(remote.preDlcCheck, request.remote.preDlcCheck);
  EXPECT_EQ(remote.activityAddr, request.remote.activityAddr);
  EXPECT_EQ(remote.forceLauncherUpdate, request.remote.forceLauncherUpdate && request.launcher);
  EXPECT_EQ(launcher.hasTransToGame, request.remote.transToGame.has_value());
}

TEST_F(ReleasePublisherTest, GateAnswersCarryTheBaseUrlAndTheRemoteConfiguration) {
  struct Case {
    const char* name;
    std::function<void(PublishRequest&)> adjust;
    const char* others;       // the expected "Others", as JSON
    const char* preDownload;  // the expected answer to "pre_download"
  };
  const Case cases[] = {
      {"defaults", [](PublishRequest&) {},
       R"({"PatchOption": 2, "PreDlcCheck": false, "UseWebExtraParam": false})", R"({"info": []})"},
      {"everything",
       [](PublishRequest& r) {
         r.launcher = ReleaseSource{"unused", "2.0", {}};
         r.remote = {1, "https://news.example/", true, true, true, Json::Value("to the game")};
         r.preDownloadUrls = {"http://next.example/game/"};
       },
       R"({"PatchOption": 1, "PreDlcCheck": true, "UseWebExtraParam": true, "ActivityAddr": "https://news.example/",
           "ForceUpdateLauncher": "1", "TransToGame": "to the game",
           "DlcAddr": ["http://127.0.0.1:8080/rel/launcher/"], "PreDlcAddr": ["http://next.example/game/"]})",
       R"({"info": ["{\"pc_addr\":[\"http://next.example/game/\"]}"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublishRequest request = GameRequest(1, {});
    request.baseUrl = "http://127.0.0.1:8080/rel";
    c.adjust(request);
    std::string answer = FormatGateAnswer(request, "{}");
    Json::Value gate = ParsedOrNull(answer);
    EXPECT_EQ(gate["DlcAddr"], ParsedOrNull(R"(["http://127.0.0.1:8080/rel/game/"])"));
    ASSERT_TRUE(gate["Others"].isString());
    EXPECT_EQ(ParsedOrNull(gate["Others"].asString()), ParsedOrNull(c.others));
    EXPECT_FALSE(gate.isMember("CDN"));
    EXPECT_EQ(ParsedOrNull(FormatPreDownloadAnswer(request)), ParsedOrNull(c.preDownload));
    ExpectLauncherReads(request, answer);
  }
}

TEST_F(ReleasePublisherTest, PublishedGateAnswersMayHoldTheGameMap) {
  WriteReleases({1});
  PublishRequest request = GameRequest(1, {});
  request.gameMapInGateAnswer = true;
  Publish(request);
  std::string map = Read(dir / "tree/game/version_map.txt");
  EXPECT_EQ(Read(dir / "tree/get/urls"), FormatGateAnswer(request, map));
  EXPECT_EQ(ParsedOrNull(Read(dir / "tree/get/urls"))["CDN"].asString(), map);
  EXPECT_EQ(Read(dir / "tree/pre_download"), FormatPreDownloadAnswer(request));
}

// News given to the publisher land in the tree's news folder with each poster's digest
// and size filled in, and the gate names the folder for launchers.
TEST_F(ReleasePublisherTest, NewsLandInTheTreeAndTheGateNamesThem) {
  WriteReleases({1});
  const std::string picture = "poster bytes";
  dir.Write("news/en.json", R"({"links": {"a": "https://x.example/"}, "posters": [{"image": "w.png", "link": "a"}]})");
  dir.Write("news/w.png", picture);
  PublishRequest request = GameRequest(1, {});
  request.newsFolder = dir / "news";
  Publish(request);
  EXPECT_EQ(Read(dir / "tree/news/images/w.png"), picture);
  const Json::Value document = ParsedOrNull(Read(dir / "tree/news/en.json"));
  EXPECT_EQ(document["posters"][0]["md5"].asString(), Md5OfBuffer(picture));
  EXPECT_EQ(document["posters"][0]["size"].asInt64(), int64_t(picture.size()));
  // Also a tree without launcher files tells launchers where its news are.
  RemoteConfig remote;
  ReadLauncherGateAnswer(Read(dir / "tree/get/urls"), &remote);
  EXPECT_EQ(remote.newsAddr, "http://127.0.0.1:8080/rel/news/");
  ReadLauncherGateAnswer(FormatGateAnswer(GameRequest(1, {}), "{}"), &remote);
  EXPECT_EQ(remote.newsAddr, "") << "news no longer published are no longer fetched";

  dir.Write("bad/en.json", R"({"posters": [{"image": "../w.png"}]})");
  request.newsFolder = dir / "bad";
  EXPECT_EQ(PublishRelease(request).code, kPublishBadRequest);
}

TEST_F(ReleasePublisherTest, RefusesWhatLaunchersCouldNotUseAndLeavesTheOutputAlone) {
  struct Case {
    std::function<void(PublishRequest&, const test::TempDir&)> adjust;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {[](PublishRequest& r, auto&) { r.baseUrl = "ftp://h/"; }, kPublishBadRequest, "base URL is not http(s)"},
      {[](PublishRequest& r, auto&) { r.preDownloadUrls = {"h/next"}; }, kPublishBadRequest, "pre-download URL"},
      {[](PublishRequest& r, auto&) { r.game.version = "1.0.1"; }, kPublishBadRequest, "usable game version"},
      {[](PublishRequest& r, auto&) { r.game.earlier.push_back({r.game.folder, r.game.version}); },
       kPublishBadRequest, "1_0_1 is given twice"},
      {[](PublishRequest& r, auto&) { r.launcher = ReleaseSource{r.game.folder, "../x", {}}; }, kPublishBadRequest,
       "usable launcher version"},
      // Launchers refuse a map whose version is not a version text.
      {[](PublishRequest& r, auto&) { r.launcher = ReleaseSource{r.game.folder, "2.0 beta", {}}; }, kPublishBadRequest,
       "usable launcher version"},
      {[](PublishRequest& r, auto&) { r.launcher = ReleaseSource{r.game.folder, "2.0", {{r.game.folder, "2_0"}}}; },
       kPublishBadRequest, "2_0 is given twice"},
      {[](PublishRequest& r, auto&) { r.outFolder = r.game.folder + "/tree"; }, kPublishBadRequest,
       "lies inside the release"},
      {[](PublishRequest& r, auto& d) { r.game.earlier.push_back({d / "none", "1_0_0"}); }, kPublishUnreadable,
       "release folder not found"},
      {[](PublishRequest&, auto& d) { d.Write("game/version", ""); }, kPublishReservedName, "uses for itself"},
      {[](PublishRequest&, auto& d) { d.Write("game/patchs/1_0_0/a", ""); }, kPublishReservedName,
       "uses for itself"},
      {[](PublishRequest&, auto& d) { d.Write("game/a\\b", ""); }, kPublishReservedName, "cannot name"},
      {[](PublishRequest&, auto& d) { RemoveFile(d / "game/TARN.exe"); }, kPublishBadRequest, "has no TARN.exe"},
      {[](PublishRequest& r, auto& d) {
         d.Write("busy/notes.txt", "mine");
         r.outFolder = d / "busy";
       },
       kPublishOutFolderInUse, "neither empty nor a published tree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    test::TempDir scratch;
    ASSERT_TRUE(test::WriteGameRelease(scratch / "game", 1, test::StandInGamePath()));
    PublishRequest request = GameRequest(1, {});
    request.game.folder = scratch / "game";
    request.outFolder = scratch / "tree";
    c.adjust(request, scratch);
    std::set<std::string> before = EntriesBelow(scratch.path());
    PublishResult result = PublishRelease(request);
    EXPECT_EQ(result.code, c.code);
    EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
    EXPECT_EQ(EntriesBelow(scratch.path()), before);
  }
}

}  // namespace
}  // namespace vht
