// The command-line table: which argument lists are tool runs, which set overrides,
// and which fall through to a normal run.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace vht {
namespace {

// A mode needs its exact lowercase keyword and argument count: replace takes three (even empty
// ones), make_version and make_dependence_version one, uninstall_desktop none. Any other list is a
// normal run with no arguments.
TEST(CommandLineTest, ModesNeedTheirExactKeywordAndCount) {
  struct Case {
    std::vector<std::string> argv;
    RunMode mode;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {{"launcher"}, RunMode::kNormal, {}},
      {{"launcher", "replace", "a", "b", "c"}, RunMode::kReplace, {"a", "b", "c"}},
      {{"launcher", "replace", "", "", ""}, RunMode::kReplace, {"", "", ""}},
      {{"launcher", "replace", "a", "b"}, RunMode::kNormal, {}},
      {{"launcher", "Replace", "a", "b", "c"}, RunMode::kNormal, {}},
      {{"launcher", "make_version", "2.3.1"}, RunMode::kMakeVersion, {"2.3.1"}},
      {{"launcher", "make_version"}, RunMode::kNormal, {}},
      {{"launcher", "make_version", "1", "2"}, RunMode::kNormal, {}},
      {{"launcher", "make_dependence_version", "1"}, RunMode::kMakeDependenceVersion, {"1"}},
      {{"launcher", "unknown", "x"}, RunMode::kNormal, {}},
      {{"launcher", "uninstall_desktop"}, RunMode::kUninstallDesktop, {}},
      {{"launcher", "uninstall_desktop", "x"}, RunMode::kNormal, {}},
  };
  for (const auto& c : cases) {
    RunOverrides overrides;
    CommandLine line = ParseCommandLine(c.argv, &overrides);
    EXPECT_EQ(line.mode, c.mode) << testing::PrintToString(c.argv);
    EXPECT_EQ(line.arguments, c.arguments) << testing::PrintToString(c.argv);
  }
}

// An override with an empty value sets nothing. A third argument after set_language sets the text
// rendering even when the language is empty. set_platform with an extra argument sets nothing at
// all.
TEST(CommandLineTest, OverridesAreStoredOnlyWhenNotEmpty) {
  struct Case {
    std::vector<std::string> argv;
    const char* language;  // null: not set
    const char* platform;
    const char* textMode;
  };
  const Case cases[] = {
      {{"l", "set_language", "de"}, "de", nullptr, nullptr},
      {{"l", "set_language", ""}, nullptr, nullptr, nullptr},
      {{"l", "set_platform", "steam"}, nullptr, "steam", nullptr},
      {{"l", "set_platform", ""}, nullptr, nullptr, nullptr},
      {{"l", "set_language", "th", "taa"}, "th", nullptr, "taa"},
      {{"l", "", "th", "taa"}, nullptr, nullptr, nullptr},
      {{"l", "set_language", "", "plain"}, nullptr, nullptr, "plain"},
      {{"l", "set_language", "th", ""}, "th", nullptr, nullptr},
      {{"l", "set_platform", "x", "y"}, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh RunOverrides, so a flag that one case sets cannot carry over into the
    // next.
    RunOverrides o;
    // Override keywords never pick a tool mode; every case here stays a normal run.
    EXPECT_EQ(ParseCommandLine(c.argv, &o).mode, RunMode::kNormal);
    EXPECT_EQ(o.languageSet, c.language != nullptr) << testing::PrintToString(c.argv);
    if (c.language) {
      EXPECT_EQ(o.language, c.language);
    }
    EXPECT_EQ(o.platformSet, c.platform != nullptr) << testing::PrintToString(c.argv);
    if (c.platform) {
      EXPECT_EQ(o.platform, c.platform);
    }
    EXPECT_EQ(o.textRenderingSet, c.textMode != nullptr) << testing::PrintToString(c.argv);
    if (c.textMode) {
      EXPECT_EQ(o.textRendering, c.textMode);
    }
  }
}

TEST(CommandLineTest, LongOverridesAreCutToTheirBuffer) {
  // The same RunOverrides is reused for both calls; the second call only checks the language.
  RunOverrides o;
  ParseCommandLine({"l", "set_platform", std::string(40, 'p')}, &o);
  // A 40-character platform keeps only its first 31 characters.
  EXPECT_EQ(o.platform, std::string(31, 'p'));
  // 30 ASCII units then a character outside the basic plane: the pair does not fit.
  ParseCommandLine({"l", "set_language", std::string(30, 'x') + "\xF0\x9F\x98\x80"}, &o);
  // 30 units plus a two-unit pair would need 32, one more than the 31 that fit, so the whole
  // character is dropped rather than half of it.
  EXPECT_EQ(o.language, std::string(30, 'x'));
}

}  // namespace
}  // namespace vht
