// The version-map tools against md5sum, and the installed-version questions.
#include <gtest/gtest.h>

#include <set>

#include "base/file_util.h"
#include "support/update/md5sum_listing.h"
#include "support/temp_dir.h"
#include "update/installed_versions.h"
#include "update/version_map_tools.h"

namespace vht {
namespace {

TEST(VersionMapToolsTest, LauncherMapMatchesMd5sumAndLeavesMissingFilesOut) {
  test::TempDir dir;
  // One large file beside small ones and a nested cef tree; unrelated.txt must stay out of the
  // map.
  dir.Write("launcher", std::string(300000, 'L'));
  dir.Write("resources.zip", "zip");
  dir.Write("cef/libcef.so", "cef");
  dir.Write("cef/locales/en-US.pak", "pak");
  dir.Write("unrelated.txt", "not part of the launcher");
  ASSERT_TRUE(WriteLauncherVersionMap(dir.path(), "2.3.1"));
  VersionMap map;
  ASSERT_TRUE(LoadVersionMap(dir / "launcher_version_map.txt", &map, nullptr));
  // The expected map is md5sum's listing minus the file that is not the launcher's; the entry
  // count, each MD5 and each size must all agree.
  auto expected = test::Md5sumBelow(dir.path());
  expected.erase("unrelated.txt");
  ASSERT_EQ(map.size(), expected.size());
  for (const auto& [path, md5] : expected) {
    EXPECT_EQ(map.at(path).md5, md5) << path;
    EXPECT_EQ(map.at(path).size, FileSize(dir / path)) << path;
  }
  EXPECT_EQ(ReadMapVersion(dir / "launcher_version_map.txt", ""), "2.3.1");
  // The written map uses the listed layout, with "list" on its own tab-indented line.
  EXPECT_NE(dir.Read("launcher_version_map.txt").find("\n\t\"list\""), std::string::npos);
}

TEST(VersionMapToolsTest, DependenceMapWithoutFolderHasEmptyListAndDefaultVersion) {
  test::TempDir dir;
  // With no dependence folder and an empty version, the output is exactly an empty list at version
  // 1.0.0. The second write picks up the file added under dependence/.
  ASSERT_TRUE(WriteDependenceVersionMap(dir.path(), ""));
  EXPECT_EQ(dir.Read("dependence_version_map.txt"), "{\n\t\"list\" : {},\n\t\"version\" : \"1.0.0\"\n}");
  dir.Write("dependence/x/y.bin", "y");
  ASSERT_TRUE(WriteDependenceVersionMap(dir.path(), "4"));
  VersionMap map;
  ASSERT_TRUE(LoadVersionMap(dir / "dependence_version_map.txt", &map, nullptr));
  EXPECT_EQ(map.count("dependence/x/y.bin"), 1u);
}

TEST(VersionMapToolsTest, GameFilesLeaveOutTheLaunchersFoldersAtEveryDepth) {
  test::TempDir dir;
  for (const char* path : {"TARN.exe", "Data/x.bin", "Data/saved/kept", "save/setting.json",
                           "update/u.patch", "exception/response.txt", "cef_temp/cache",
                           "Data/save/deep", "Data/a/update/deeper"}) {
    dir.Write(path, path);
  }
  auto files = GameFiles(dir.path());
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()),
            (std::set<std::string>{"TARN.exe", "Data/x.bin", "Data/saved/kept"}));
  // Checks the count as well, because the set comparison alone would hide duplicates.
  EXPECT_EQ(files.size(), 3u);
}

TEST(InstalledVersionsTest, ReloadsAndAnswersTheGameButtonsQuestions) {
  test::TempDir dir;
  LauncherContext context(dir.path(), dir.path());
  UserSettings settings = context.SettingsSnapshot();
  settings.gamePath = dir / "game";
  context.ApplySettings(settings);
  // A reference into the context, so it shows the later reloads and the direct write to
  // remoteGameVersion.
  const PipelineFields& fields = context.worker;
  ReloadLauncherVersion(context);
  ReloadGameVersion(context);
  // Without map files the launcher version falls back to 1.0.0, the game version stays empty and
  // no update is offered.
  EXPECT_EQ(fields.localLauncherVersion, "1.0.0");
  EXPECT_EQ(fields.localGameVersion, "");
  EXPECT_FALSE(GameUpdateAvailable(fields));

  dir.Write("launcher_version_map.txt", R"({"list": {}, "version": "7.7"})");
  // Flat layout: the game version is read from the entry's "md5".
  dir.Write("game/version_map.txt", R"({"version": {"md5": "1020304_7_5"}})");
  ReloadLauncherVersion(context);
  ReloadGameVersion(context);
  EXPECT_EQ(fields.localLauncherVersion, "7.7");
  EXPECT_EQ(fields.localGameVersion, "1020304_7_5");
  EXPECT_EQ(fields.localGameVersionDisplay, "1.2.3.4.5.7");
  EXPECT_FALSE(GameUpdateAvailable(fields));
  // A remote version that differs from the local one makes the update button available.
  context.worker.remoteGameVersion = "1020304_8_5";
  EXPECT_TRUE(GameUpdateAvailable(fields));
  EXPECT_FALSE(TempVersionMapExists(context));
  // The temp map sits in the game folder, not beside the launcher.
  dir.Write("game/tmp_version_map.txt", "{}");
  EXPECT_TRUE(TempVersionMapExists(context));
}

}  // namespace
}  // namespace vht
