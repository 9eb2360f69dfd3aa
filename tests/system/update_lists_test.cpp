// The browser-runtime and font update lists: moved files are consumed, anything that
// could not be moved keeps its list for the next start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/file_util.h"
#include "support/temp_dir.h"
#include "system/update_lists.h"

namespace vht::system {
namespace {

// Each test gets a fresh temporary folder, and Folders() places the update, launcher and font
// folders inside it, so lists and files written by one test never reach another.
class UpdateListsTest : public testing::Test {
 protected:
  UpdateListFolders Folders() const {
    return {dir / "update", dir / "launcher", dir / "fonts"};
  }
  test::TempDir dir;
};

// List entries are paths relative to the update folder and keep that relative path under the
// launcher folder, so cef/locales/en-US.pak lands in launcher/cef/locales, and an older launcher
// file is replaced; once every entry has moved, both the staged files and cef_update.txt are gone.
TEST_F(UpdateListsTest, BrowserRuntimeFilesMoveIntoTheLauncherFolder) {
  dir.Write("update/cef/libcef.so", "new cef");
  dir.Write("update/cef/locales/en-US.pak", "pak");
  dir.Write("launcher/cef/libcef.so", "old cef");
  dir.Write("update/cef_update.txt", R"(["cef/libcef.so", "cef/locales/en-US.pak"])");
  EXPECT_TRUE(ApplyBrowserRuntimeUpdate(Folders()));
  EXPECT_EQ(dir.Read("launcher/cef/libcef.so"), "new cef");
  EXPECT_EQ(dir.Read("launcher/cef/locales/en-US.pak"), "pak");
  EXPECT_FALSE(FileExists(dir / "update/cef/libcef.so"));
  EXPECT_FALSE(FileExists(dir / "update/cef_update.txt"));
}

// Each list pairs a file that can move with one that cannot (a missing source, a path climbing out
// through "..", an absolute path, a non-string entry); present.bin is still moved, yet the call
// reports false and the list stays for the next start.
TEST_F(UpdateListsTest, ListsThatCannotBeFullyAppliedStay) {
  struct Case { const char* list; };
  const Case cases[] = {
      {R"(["present.bin", "missing.bin"])"},
      {R"(["present.bin", "../escape.bin"])"},
      {R"(["present.bin", "/etc/passwd"])"},
      {R"(["present.bin", 7])"},
  };
  for (const auto& c : cases) {
    // The previous round moved present.bin away, so it is written again before each case.
    dir.Write("update/present.bin", "p");
    dir.Write("update/cef_update.txt", c.list);
    EXPECT_FALSE(ApplyBrowserRuntimeUpdate(Folders())) << c.list;
    EXPECT_TRUE(FileExists(dir / "update/cef_update.txt")) << c.list;
    EXPECT_EQ(dir.Read("launcher/present.bin"), "p") << c.list;
  }
  // The ".." entry never produced a file outside the three folders.
  EXPECT_FALSE(FileExists(dir / "escape.bin"));
}

// With no font_update.txt the call returns false; a JSON object instead of an array also returns
// false and leaves the list in place.
TEST_F(UpdateListsTest, MissingOrMalformedListsDoNothing) {
  EXPECT_FALSE(ApplyFontUpdate(Folders()));
  dir.Write("update/font_update.txt", R"({"LomaN.ttf": 1})");
  EXPECT_FALSE(ApplyFontUpdate(Folders()));
  EXPECT_TRUE(FileExists(dir / "update/font_update.txt"));
}

TEST_F(UpdateListsTest, FontsGoToTheFontFolderAndTheLauncherFolder) {
  dir.Write("update/LomaN.ttf", "font");
  dir.Write("update/font_update.txt", R"(["LomaN.ttf"])");
  // Only the launcher folder is made beforehand; fonts/ does not exist and the test still expects
  // the font to arrive there.
  CreateDirectoryTree(dir / "launcher");
  EXPECT_TRUE(ApplyFontUpdate(Folders()));
  EXPECT_EQ(dir.Read("fonts/LomaN.ttf"), "font");
  EXPECT_EQ(dir.Read("launcher/LomaN.ttf"), "font");
  EXPECT_FALSE(FileExists(dir / "update/LomaN.ttf"));
  EXPECT_FALSE(FileExists(dir / "update/font_update.txt"));
}

TEST_F(UpdateListsTest, AFontThatCannotBeInstalledKeepsListAndSource) {
  dir.Write("update/LomaB.ttf", "font");
  dir.Write("update/font_update.txt", R"(["LomaB.ttf"])");
  // A regular file named fonts stands where the font folder must go, so the install fails and both
  // the staged font and its list are kept.
  dir.Write("fonts", "a file where the font folder should be");
  EXPECT_FALSE(ApplyFontUpdate(Folders()));
  EXPECT_TRUE(FileExists(dir / "update/LomaB.ttf"));
  EXPECT_TRUE(FileExists(dir / "update/font_update.txt"));
}

}  // namespace
}  // namespace vht::system
