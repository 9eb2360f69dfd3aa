// The built-in fonts: written into a font folder only when missing, removed again,
// registered with the toolkit and mapped to the logical families with fallbacks for
// Arabic and Thai; the anti-alias decision from the command line's text mode; a font
// the launcher does not carry stops the install, and with every font present the
// start-up writes nothing.
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/file_util.h"
#include "kit/fonts.h"
#include "kit/kit_fixture.h"
#include "support/fault_env.h"
#include "system/fonts/builtin_fonts.h"

namespace vht::kit::test {
namespace {

TEST(BuiltinFontsTest, WritesMissingFilesOnlyAndRemovesThem) {
  vht::test::TempDir dir;
  const std::string folder = dir / "fonts";
  dir.Write("fonts/LomaN.ttf", "already here");
  ASSERT_TRUE(system::WriteMissingBuiltinFonts(folder));
  EXPECT_EQ(dir.Read("fonts/LomaN.ttf"), "already here");
  const std::vector<std::string> paths = system::BuiltinFontPaths(folder);
  ASSERT_EQ(paths.size(), system::BuiltinFontTable().size());
  EXPECT_EQ(paths[2], folder + "/SourceHanSansCNRegular.ttf");
  for (const std::string& path : paths) EXPECT_GT(FileSize(path), 0) << path;
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(folder + "/SourceHanSansCNBold.ttf", &bytes));
  EXPECT_EQ(bytes.substr(0, 4), "ttcf");  // a collection, as packaged
  system::RemoveBuiltinFontFiles(folder);
  for (const std::string& path : paths) EXPECT_FALSE(FileExists(path)) << path;
}

TEST(BuiltinFontsTest, AWriteFailureStopsTheInstall) {
  vht::test::TempDir dir;
  dir.Write("blocked", "a file where the folder should be");
  EXPECT_FALSE(system::WriteMissingBuiltinFonts(dir / "blocked"));
}

TEST(BuiltinFontsTest, AFontTheLauncherDoesNotCarryStopsBeforeTheLaterFonts) {
  vht::test::TempDir dir;
  const system::FontBytesSource secondMissing = [](size_t index) {
    return index == 1 ? std::string_view() : std::string_view("font bytes");
  };
  EXPECT_FALSE(system::WriteMissingBuiltinFonts(dir / "fonts", secondMissing));
  const std::vector<std::string> paths = system::BuiltinFontPaths(dir / "fonts");
  EXPECT_TRUE(FileExists(paths[0]));
  for (size_t i = 1; i < paths.size(); ++i) EXPECT_FALSE(FileExists(paths[i])) << paths[i];
}

TEST(BuiltinFontsTest, WithEveryFontPresentTheStartUpWritesNothing) {
  vht::test::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  ASSERT_TRUE(system::WriteMissingBuiltinFonts(dir / "fonts"));
  vht::test::FaultEnv env;
  system::FontInstallResult result;
  {
    ScopedEnvOverride watched(&env);
    result = system::InstallBuiltinFonts();
  }
  EXPECT_TRUE(result.installed);
  EXPECT_EQ(result.folder, dir / "fonts");
  // Folders that exist already are only probed.
  for (const vht::test::FsCall& call : env.Log()) {
    using vht::test::FsOp;
    EXPECT_TRUE(call.op != FsOp::kWrite && call.op != FsOp::kRename && call.op != FsOp::kUnlink &&
                call.op != FsOp::kChangeMode)
        << vht::test::Describe(call);
  }
  ::unsetenv("XDG_DATA_HOME");
}

TEST(BuiltinFontsTest, TextModeDecidesAntiAliasing) {
  const std::vector<std::tuple<bool, std::string, bool>> cases = {
      {false, "", true}, {true, "taa", true}, {true, "text_anti_alias", true}, {true, "off", false}, {true, "", false}};
  for (const auto& [given, mode, expected] : cases) {
    EXPECT_EQ(system::TextAntiAliasFor(given, mode), expected) << mode;
  }
}

TEST(BuiltinFontsTest, LogicalFamiliesMapToTheFacesWithFallbacks) {
  App();
  ClearLogicalFamilies();
  const QFont unmapped = MakeFont({"system", 16, false});
  EXPECT_FALSE(unmapped.family().isEmpty());
  EXPECT_LE(unmapped.families().size(), 1);  // the platform's font, no fallback list

  vht::test::TempDir dir;
  ASSERT_TRUE(system::WriteMissingBuiltinFonts(dir / "fonts"));
  std::vector<FontFile> files;
  for (const system::BuiltinFont& font : system::BuiltinFontTable()) {
    files.push_back({dir / (std::string("fonts/") + font.fileName), font.family, font.bold});
  }
  // The system's font folders hold these faces already: nothing is parsed again.
  EXPECT_EQ(UseBuiltinFonts(files, true), QStringList());
  ASSERT_TRUE(IsLogicalFamilyMapped("system"));
  ASSERT_TRUE(IsLogicalFamilyMapped("button"));
  const QFont bold = MakeFont({"button", 20, true});
  EXPECT_EQ(bold.families(), (QStringList{"Noto Sans", "Noto Sans CJK SC", "Noto Sans Arabic", "Loma"}));
  EXPECT_EQ(bold.pixelSize(), 20);
  EXPECT_TRUE(bold.bold());
  EXPECT_EQ(QFontInfo(bold).family(), QStringLiteral("Noto Sans"));
  // Polish letters, Chinese, Arabic and Thai each have their face.
  for (const auto& [face, sample] : {std::pair{"Noto Sans", u"ż"}, std::pair{"Noto Sans CJK SC", u"简"},
                                     std::pair{"Noto Sans Arabic", u"ع"}, std::pair{"Loma", u"ไ"}}) {
    QFont single = bold;
    single.setFamilies({face});
    const QRawFont raw = QRawFont::fromFont(single);
    EXPECT_EQ(raw.familyName(), QString::fromUtf8(face));
    EXPECT_TRUE(raw.supportsCharacter(QChar(sample[0]))) << face;
  }
  EXPECT_EQ(MakeFont({"DejaVu Sans", 12}).family(), QStringLiteral("DejaVu Sans"));
  MapLogicalFamily("system", {"No Such Face"}, {"No Such Face"});
  EXPECT_FALSE(IsLogicalFamilyMapped("system"));
}

// A file is registered only when the font database does not know its face: an unknown
// family, or a known family without the weight asked for.
TEST(BuiltinFontsTest, OnlyFilesOfUnknownFacesAreRegistered) {
  App();
  vht::test::TempDir dir;
  ASSERT_TRUE(system::WriteMissingBuiltinFonts(dir / "fonts"));
  const std::string loma = dir / "fonts/LomaN.ttf";
  EXPECT_EQ(UseBuiltinFonts({{loma, "Loma", false}}, true), QStringList());
  EXPECT_EQ(UseBuiltinFonts({{loma, "No Such Family", false}}, true), QStringList{"Loma"});
  // The system's symbols family has no bold face.
  EXPECT_EQ(UseBuiltinFonts({{loma, "Noto Sans Symbols2", false}, {loma, "Noto Sans Symbols2", true}}, true),
            QStringList{"Loma"});
}

}  // namespace
}  // namespace vht::kit::test
