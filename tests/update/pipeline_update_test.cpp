// Game updates end to end against a real nginx serving releases made by the publisher:
// what the pipeline fetches (counted in nginx's access log) and what the game folder
// holds afterwards. Patches are fetched for the changed files the patch list names and
// nothing else; files it does not name, or every file when the list is missing or
// broken, come whole; an apply list of the same release spares the files it names.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_util.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "support/release_fixture.h"
#include "support/temp_dir.h"
#include "update/content_tree.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

using test::AccessLogEntry;

constexpr char kOldNotes[] = "TARN_Data/release1.notes";

class PipelineUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    test::WriteLauncherFolder(home.path(), published.GateUrl(), game);
  }

  // Installs release 1 served with `patchOption`, then serves release 2 with patches
  // from release 1. Returns the map of release 1.
  VersionMap InstallFirstThenServeSecond(int patchOption) {
    std::string error;
    EXPECT_TRUE(published.Publish(1, {}, patchOption, &error)) << error;
    RunGameStage();
    EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(1), published.Served(kGameMapFile)), "");
    VersionMap first = published.ServedMap();
    EXPECT_TRUE(published.Publish(2, {1}, patchOption, &error)) << error;
    return first;
  }

  void RunGameStage() {
    test::LauncherRun run(home.path());
    ASSERT_EQ(run.RunGameStage(), StateType::kEnterGame) << run.ErrorLine();
    // The launcher stage went through and found the launcher current.
    EXPECT_TRUE(FileExists(home / kLauncherMapFile));
  }

  // What nginx logged since the last call.
  std::vector<AccessLogEntry> NewRequests() {
    std::vector<AccessLogEntry> log = nginx.SettledAccessLog();
    std::vector<AccessLogEntry> fresh(log.begin() + static_cast<std::ptrdiff_t>(seen_), log.end());
    seen_ = log.size();
    return fresh;
  }

  // The game content fetched: body bytes per served file; maps, patch lists and the
  // one-byte probes of the patch naming aside.
  static std::map<std::string, int64_t> ContentFetched(std::vector<AccessLogEntry> log) {
    std::erase_if(log, IsProbe);
    std::map<std::string, int64_t> bytes = test::BytesPerPath(log, test::GameContentPath(""));
    std::erase_if(bytes, [](const auto& item) {
      return item.first.ends_with(kGameMapFile) || item.first.ends_with(kPatchListFile);
    });
    return bytes;
  }

  // The patches the pipeline must fetch for the files that changed from `from` to the
  // served release, as `patchList` names them, and the other changed files whole.
  std::map<std::string, int64_t> ExpectedFetch(const VersionMap& from, const VersionMap& patchList) const {
    std::map<std::string, int64_t> expected;
    for (const auto& [path, entry] : published.ServedMap()) {
      auto old = from.find(path);
      if (old != from.end() && old->second.md5 == entry.md5) continue;
      auto patch = patchList.find(path);
      if (patch == patchList.end()) {
        expected[test::GameContentPath(path)] = entry.size;
      } else {
        const std::string name = std::string(kPatchRootFolder) + "/1_0_1/" + path + kPatchExtension;
        expected[test::GameContentPath(name)] = patch->second.size;
      }
    }
    return expected;
  }

  static bool IsProbe(const AccessLogEntry& entry) { return entry.range == "bytes=0-0"; }
  static size_t Probes(const std::vector<AccessLogEntry>& log) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), IsProbe));
  }

  test::NginxServer nginx;
  test::TempDir home;
  test::TempDir work;
  test::PublishedGame published{nginx, work.path()};
  const std::string game = home / "game";
  size_t seen_ = 0;
};

TEST_F(PipelineUpdateTest, FirstInstallFetchesEveryFileWholeOnce) {
  std::string error;
  ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
  RunGameStage();
  EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(1), published.Served(kGameMapFile)), "");
  std::map<std::string, int64_t> expected;
  // An empty file is made, not fetched.
  for (const auto& [path, entry] : published.ServedMap()) {
    if (entry.size > 0) expected[test::GameContentPath(path)] = entry.size;
  }
  const std::vector<AccessLogEntry> log = NewRequests();
  EXPECT_EQ(ContentFetched(log), expected);
  // No installed version, so no patch list is asked for.
  for (const AccessLogEntry& entry : log) EXPECT_EQ(entry.path.find(kPatchRootFolder), std::string::npos) << entry.path;
}

struct PatchListCase {
  const char* name;
  int patchOption;
  // What the server's patch list becomes after publishing (null: as published).
  std::optional<std::string> (*listed)(const test::PublishedGame&);
  size_t patchesFetched;
};

const std::string kListPath = std::string(kPatchRootFolder) + "/1_0_1/" + kPatchListFile;

std::optional<std::string> AsPublished(const test::PublishedGame& p) { return p.Served(kListPath); }
// Keeps two of the changed files: the aliased file and the largest one.
std::optional<std::string> TwoFiles(const test::PublishedGame& p) {
  VersionMap list = p.ServedPatchList(1);
  VersionMap kept;
  for (const char* path : {test::kAliasedFile, "TARN_Data/level0"}) kept[path] = list.at(path);
  return FormatVersionMap(kept, VersionOf(p.ServedMap()));
}
std::optional<std::string> Missing(const test::PublishedGame&) { return std::nullopt; }
std::optional<std::string> Broken(const test::PublishedGame&) { return std::string("{\"list\": [1, "); }

TEST_F(PipelineUpdateTest, PatchesAreFetchedForTheListedChangedFilesAndTheRestWhole) {
  const PatchListCase cases[] = {
      {"streaming, full list", 2, AsPublished, 5},
      {"in memory, full list", 1, AsPublished, 5},
      {"list of some files", 2, TwoFiles, 2},
      {"missing list", 2, Missing, 0},
      {"broken list", 2, Broken, 0},
  };
  for (const PatchListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(game);
    std::filesystem::remove_all(home / kUpdateFolderName);
    const VersionMap first = InstallFirstThenServeSecond(c.patchOption);
    published.Replace(kListPath, c.listed(published));
    VersionMap patchList;
    if (c.patchesFetched > 0) patchList = published.ServedPatchList(1);
    ASSERT_EQ(patchList.size(), c.patchesFetched);
    NewRequests();

    RunGameStage();
    const std::vector<AccessLogEntry> log = NewRequests();
    EXPECT_EQ(ContentFetched(log), ExpectedFetch(first, patchList));
    // The patch naming is asked once, and only when patches are fetched.
    EXPECT_EQ(Probes(log), c.patchesFetched > 0 ? 1u : 0u);
    EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                           {kOldNotes}),
              "");
    EXPECT_EQ(RelativeFilesBelow(home / kUpdateFolderName, ""), std::vector<std::string>{}) << "left in update/";
  }
}

struct ApplyListCase {
  const char* name;
  std::optional<std::string> listVersion;  // none: cut off before the list was written
  bool listSpares;                         // the list spares the files it names
};

// An apply that stopped after some files: they are in place with the new release's
// bytes, and the game's map still names the old release. While an apply list is there,
// whichever apply it describes, the files it names are hashed and not fetched again; a
// whole file in place is never fetched again; without a list the map is trusted, and a
// patched file gets its patch again (and is found in place when it is applied).
TEST_F(PipelineUpdateTest, AnInterruptedApplyResumesWithoutFetchingTheAppliedFilesAgain) {
  const std::string patched = "TARN_Data/level0";
  const std::string whole = "TARN_Data/release2.notes";
  const ApplyListCase cases[] = {
      {"the list of the same release", "1_0_2", true},
      {"the list of another release", "1_0_9", true},
      {"no list", std::nullopt, false},
  };
  for (const ApplyListCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(game);
    std::filesystem::remove_all(home / kUpdateFolderName);
    const VersionMap first = InstallFirstThenServeSecond(2);
    for (const std::string& path : {patched, whole}) {
      ASSERT_TRUE(CopyFileOver(published.ReleaseFolder(2) + "/" + path, game + "/" + path));
    }
    if (c.listVersion) {
      home.Write("update/apply_list.txt", "{\n\t\"fileList\" : [\"" + patched + "\", \"" + whole +
                                              "\"],\n\t\"version\" : \"" + *c.listVersion + "\"\n}");
    }
    NewRequests();

    RunGameStage();
    std::map<std::string, int64_t> expected = ExpectedFetch(first, published.ServedPatchList(1));
    expected.erase(test::GameContentPath(whole));
    if (c.listSpares) {
      expected.erase(test::GameContentPath(std::string(kPatchRootFolder) + "/1_0_1/" + patched + kPatchExtension));
    }
    EXPECT_EQ(ContentFetched(NewRequests()), expected);
    EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(2), published.Served(kGameMapFile),
                                           {kOldNotes}),
              "");
    EXPECT_EQ(RelativeFilesBelow(home / kUpdateFolderName, ""), std::vector<std::string>{}) << "left in update/";
  }
}

}  // namespace
}  // namespace vht
