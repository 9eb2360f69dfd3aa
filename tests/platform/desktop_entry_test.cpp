// The application-menu entry and its icons in the per-user XDG data folder: what a first
// start writes is valid for desktop-file-validate, runs the launcher's path (spaces and
// a "%" kept) and names an icon found in every hicolor size; a moved launcher gets its
// entry pointed at the new place; the uninstall leaves nothing; and the AppStream
// metainfo publishers ship validates offline.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/file_util.h"
#include "platform/desktop_entry.h"
#include "servers/child_process.h"
#include "support/temp_dir.h"

namespace vht::platform {
namespace {

class DesktopEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

  static std::vector<DesktopIcon> Icons() {
    std::vector<DesktopIcon> icons;
    for (int size : kDesktopIconSizes) icons.push_back({size, "png of " + std::to_string(size)});
    return icons;
  }
  std::string Entry() const { return dir.Read("data/applications/net.varnholt.Launcher.desktop"); }
  // The desktop's own check of the entry; its complaints on failure.
  testing::AssertionResult Validates() const {
    if (test::RunProgram({"desktop-file-validate", DesktopEntryPath()}, dir / "validate.log")) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << dir.Read("validate.log");
  }

  test::TempDir dir;
};

TEST_F(DesktopEntryTest, AFirstStartWritesAValidEntryWithItsIcons) {
  const std::string launcher = dir / "My Games/100%/launcher";
  EXPECT_FALSE(IsDesktopEntryCurrent(launcher));
  ASSERT_TRUE(WriteDesktopEntry(launcher, Icons()));
  EXPECT_TRUE(IsDesktopEntryCurrent(launcher));
  EXPECT_TRUE(Validates());
  const std::string entry = Entry();
  // Quoted for the Exec key, "%" doubled: the desktop runs exactly this path.
  EXPECT_NE(entry.find("\nExec=\"" + dir / "My Games/100%%/launcher\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=net.varnholt.Launcher\n"), std::string::npos) << entry;
  for (int size : kDesktopIconSizes) {
    const std::string side = std::to_string(size);
    EXPECT_EQ(dir.Read("data/icons/hicolor/" + side + "x" + side + "/apps/net.varnholt.Launcher.png"), "png of " + side);
  }
  // A missing size makes the entry stale, so the next start writes it again.
  ASSERT_TRUE(RemoveFile(DesktopIconPath(48)));
  EXPECT_FALSE(IsDesktopEntryCurrent(launcher));
  // A path with a line break cannot stand in an entry.
  EXPECT_FALSE(WriteDesktopEntry(dir / "a\nExec=evil", Icons()));
}

TEST_F(DesktopEntryTest, AMovedLauncherTakesItsEntryAlongAndTheUninstallRemovesIt) {
  const std::string moved = dir / "elsewhere/launcher";
  MoveDesktopEntry(moved);
  EXPECT_FALSE(FileExists(DesktopEntryPath())) << "no entry before the windows ever opened";

  // Another installation that is still in place keeps the entry.
  dir.Write("first/launcher", "the first launcher");
  ASSERT_TRUE(WriteDesktopEntry(dir / "first/launcher", Icons()));
  MoveDesktopEntry(moved);
  EXPECT_TRUE(IsDesktopEntryCurrent(dir / "first/launcher"));
  // Once it has gone from there, the entry follows the launcher.
  ASSERT_TRUE(RemoveFile(dir / "first/launcher"));
  MoveDesktopEntry(moved);
  EXPECT_TRUE(IsDesktopEntryCurrent(moved));
  EXPECT_FALSE(IsDesktopEntryCurrent(dir / "first/launcher"));
  EXPECT_TRUE(Validates());

  EXPECT_TRUE(RemoveDesktopEntry());
  EXPECT_FALSE(FileExists(DesktopEntryPath()));
  for (int size : kDesktopIconSizes) EXPECT_FALSE(FileExists(DesktopIconPath(size))) << size;
  EXPECT_TRUE(RemoveDesktopEntry()) << "nothing left is no failure";
}

TEST(MetainfoTest, ThePublishersMetainfoValidatesOffline) {
  test::TempDir dir;
  EXPECT_TRUE(test::RunProgram({"appstreamcli", "validate", "--no-net", "--pedantic",
                                VHT_SOURCE_DIR "/resources/desktop/net.varnholt.Launcher.metainfo.xml"},
                               dir / "validate.log"))
      << dir.Read("validate.log");
}

}  // namespace
}  // namespace vht::platform
