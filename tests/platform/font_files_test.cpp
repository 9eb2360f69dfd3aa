// The font files the system's font configuration lists, against real files: a font of
// the system's own folders is listed, the same font copied elsewhere is not, nor is a
// missing file or a listed file named by another spelling of its path.
#include <gtest/gtest.h>

#include "base/file_util.h"
#include "platform/font_files.h"
#include "support/temp_dir.h"

// fontconfig keeps its configuration until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vht::platform {
namespace {

TEST(FontFilesTest, OnlyFilesListedUnderTheirExactPathCountAsListed) {
  vht::test::TempDir dir;
  const std::string listed = SYSTEM_FONT_PATH;
  const std::string copy = dir / "copy.ttf";
  ASSERT_TRUE(CopyFileOver(listed, copy));
  const std::string respelled = "/" + listed;
  const std::vector<std::string> unlisted = {copy, dir / "missing.ttf", respelled};
  std::vector<std::string> asked = unlisted;
  asked.insert(asked.begin() + 1, listed);
  EXPECT_EQ(UnlistedFontFiles(asked), unlisted);
}

}  // namespace
}  // namespace vht::platform
