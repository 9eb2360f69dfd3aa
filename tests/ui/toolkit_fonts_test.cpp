// The built-in fonts from the start-up to the toolkit, through the real context: when
// installing them failed, the skins' logical families stay unmapped (every text is
// drawn in the default family) and anti-aliasing stays off; once they are installed,
// both families map to the built-in faces.
#include <gtest/gtest.h>

#include <cstdlib>

#include "context/launcher_context.h"
#include "context/run_overrides.h"
#include "kit/fonts.h"
#include "kit/kit_fixture.h"
#include "support/temp_dir.h"
#include "ui/entry/toolkit_fonts.h"

namespace vht::ui {
namespace {

TEST(ToolkitFontsTest, TheFamiliesAreMappedOnlyWhenTheStartUpInstalledTheFonts) {
  kit::test::App();
  test::TempDir dir;
  dir.Write("blocked", "a file where the font folder's parent should be");
  struct Case {
    const char* what;
    std::string dataHome;
    bool mapped;
  };
  const Case cases[] = {
      {"install failed", dir / "blocked", false},
      {"installed", dir.path(), true},
  };
  Overrides() = RunOverrides{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::ClearLogicalFamilies();
    kit::SetTextAntiAlias(!c.mapped);
    ::setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
    LauncherContext context(dir.path(), dir.path());
    context.InstallFonts();
    ASSERT_EQ(context.Startup().fontsInstalled, c.mapped);
    UseInstalledBuiltinFonts(context.Startup());
    EXPECT_EQ(kit::IsLogicalFamilyMapped("system"), c.mapped);
    EXPECT_EQ(kit::IsLogicalFamilyMapped("button"), c.mapped);
    EXPECT_EQ(kit::TextAntiAlias(), c.mapped);
    EXPECT_EQ(kit::MakeFont({"button", 20, true}).families().size() > 1, c.mapped);
  }
  ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace vht::ui
