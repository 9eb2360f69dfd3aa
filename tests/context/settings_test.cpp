// The language table, the user settings file and what applying edited settings does.
#include <gtest/gtest.h>

#include "context/languages.h"
#include "context/user_settings.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

// An index outside the table, such as 40 or -1, gives "en". Codes must match exactly: "pt_BR"
// finds 12, while a bare "pt" gives -1.
TEST(LanguageTableTest, CodesAndLocales) {
  EXPECT_EQ(LanguageCode(0), "en");
  EXPECT_EQ(LanguageCode(13), "ar");
  EXPECT_EQ(LanguageCode(17), "ms");
  EXPECT_EQ(LanguageCode(40), "en");
  EXPECT_EQ(LanguageCode(-1), "en");
  EXPECT_EQ(LanguageIndexForCode("pt_BR"), 12);
  EXPECT_EQ(LanguageIndexForCode("pt"), -1);

  struct Case { const char* locale; int index; };
  // The region can decide the index: zh_CN differs from zh_SG and zh_HK, and ar_EG differs from
  // ar_SA. The encoding and any @modifier are ignored. "C", an empty string and locales with no
  // match give 0.
  const Case cases[] = {
      {"zh_CN.UTF-8", 1},  {"zh_SG", 4},       {"zh_HK.UTF-8", 4}, {"ja_JP.UTF-8", 2},
      {"de_AT.UTF-8", 15}, {"de", 15},         {"es_AR", 9},       {"pt_PT", 12},
      {"ar_EG.UTF-8", 13}, {"ar_SA.UTF-8", 0}, {"fr_CA", 0},       {"en_GB.UTF-8", 0},
      {"tr_TR.UTF-8", 10}, {"ms_MY", 17},      {"C", 0},           {"", 0},
      {"th_TH@x", 11},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIndexForLocale(c.locale), c.index) << c.locale;
  EXPECT_EQ(LanguageIndexForLcid(2057), 0);
  EXPECT_EQ(LanguageIndexForLcid(66567), 15);
}

// The file ends with a trailing comma, and loading still succeeds. Each value of the wrong type is
// skipped on its own, so downloadSpeed keeps its default of 4096 and closeToHide stays false.
// Well-typed values, including false and a non-ASCII path, are taken as written.
TEST(UserSettingsTest, WrongTypesAreIgnoredKeyByKey) {
  test::TempDir dir;
  dir.Write("EnvConfig.json", R"({"languageType": 6, "downloadSpeed": "9000",
      "predlcSpeed": 500, "closeToHide": "yes", "autoUpdate": false, "gamePath": "/g/ü",})");
  UserSettings s;
  ASSERT_TRUE(LoadUserSettings(dir / "EnvConfig.json", &s));
  EXPECT_EQ(s.languageType, 6);
  EXPECT_EQ(s.downloadSpeed, 4096);
  EXPECT_EQ(s.predlcSpeed, 500);
  EXPECT_FALSE(s.closeToHide);
  EXPECT_FALSE(s.autoUpdate);
  EXPECT_EQ(s.gamePath, "/g/ü");
  // A malformed file and a missing file both make loading return false.
  dir.Write("bad.json", "{oops");
  EXPECT_FALSE(LoadUserSettings(dir / "bad.json", &s));
  EXPECT_FALSE(LoadUserSettings(dir / "missing.json", &s));
}

TEST(UserSettingsTest, SaveWritesTheNineKeysAndReadsBack) {
  test::TempDir dir;
  UserSettings s;
  s.languageType = 13;
  s.languageCode = "ar";
  s.gamePath = "/games/Varnholt Game";
  s.predlcLimit = true;
  ASSERT_TRUE(SaveUserSettings(dir / "EnvConfig.json", s));
  std::string text = dir.Read("EnvConfig.json");
  // languageCode is not saved; only languageType is. The output uses tab indentation and " : "
  // between each key and its value.
  EXPECT_EQ(text.find("languageCode"), std::string::npos);
  EXPECT_NE(text.find("\n\t\"predlcLimit\" : true"), std::string::npos);
  UserSettings back;
  ASSERT_TRUE(LoadUserSettings(dir / "EnvConfig.json", &back));
  EXPECT_EQ(back.languageType, 13);
  EXPECT_EQ(back.gamePath, s.gamePath);
  EXPECT_TRUE(back.predlcLimit);
}

TEST(ApplySettingsTest, ReportsExactlyWhatChanged) {
  struct Case {
    const char* name;
    // edit changes a default-constructed copy. autostartWorks is what the stub autostart writer
    // returns when asked to switch autostart on.
    void (*edit)(UserSettings&);
    bool autostartWorks;
    SettingsChanges expected;
  };
  // The brace initialisers follow the fields any, language, downloadLimit, preDownloadLimit,
  // autostartText and closeText. A failed autostart write reports "0", and changing only the game
  // folder sets nothing but any.
  const Case cases[] = {
      {"unchanged", [](UserSettings&) {}, true, {}},
      {"pre-download speed only", [](UserSettings& s) { s.predlcSpeed = 200; }, true,
       {true, false, false, true, "", ""}},
      {"download limit flag", [](UserSettings& s) { s.downloadLimit = true; }, true,
       {true, false, true, false, "", ""}},
      {"close to tray", [](UserSettings& s) { s.closeToHide = true; }, true,
       {true, false, false, false, "", "1"}},
      {"autostart on", [](UserSettings& s) { s.automaticStart = true; }, true,
       {true, false, false, false, "1", ""}},
      {"autostart write fails", [](UserSettings& s) { s.automaticStart = true; }, false,
       {true, false, false, false, "0", ""}},
      {"language", [](UserSettings& s) { s.languageType = 40; }, true,
       {true, true, false, false, "", ""}},
      {"game folder", [](UserSettings& s) { s.gamePath = "/elsewhere"; }, true,
       {true, false, false, false, "", ""}},
  };
  for (const auto& c : cases) {
    UserSettings live;
    UserSettings edited = live;
    c.edit(edited);
    int autostartCalls = 0;
    // The stub counts its calls and succeeds only when asked to switch on and autostartWorks is
    // true. ApplySettingsChanges copies that result into live.automaticStart.
    auto changes = ApplySettingsChanges(live, edited, [&](bool on) {
      ++autostartCalls;
      return on && c.autostartWorks;
    });
    EXPECT_EQ(changes.any, c.expected.any) << c.name;
    EXPECT_EQ(changes.language, c.expected.language) << c.name;
    EXPECT_EQ(changes.downloadLimit, c.expected.downloadLimit) << c.name;
    EXPECT_EQ(changes.preDownloadLimit, c.expected.preDownloadLimit) << c.name;
    EXPECT_EQ(changes.autostartText, c.expected.autostartText) << c.name;
    EXPECT_EQ(changes.closeText, c.expected.closeText) << c.name;
    // The autostart writer runs once in the cases whose edit turns autostart on, and in no other
    // case here.
    EXPECT_EQ(autostartCalls, edited.automaticStart ? 1 : 0) << c.name;
    EXPECT_EQ(live.automaticStart, edited.automaticStart && c.autostartWorks) << c.name;
    // Index 40 lies outside the table, so the live code becomes "en".
    if (c.expected.language) {
      EXPECT_EQ(live.languageCode, "en") << c.name;
    }
  }
}

// Switching closeToHide from true back to false reports "2", while switching it on reports "1".
TEST(ApplySettingsTest, ClosingToExitReportsTwo) {
  UserSettings live;
  live.closeToHide = true;
  UserSettings edited;
  EXPECT_EQ(ApplySettingsChanges(live, edited, [](bool) { return false; }).closeText, "2");
}

TEST(ApplySettingsTest, SpeedInputIsClamped) {
  struct Case { const char* text; int32_t value; };
  // Empty input, values below 100 and negative input give 100. Values above 10240, including ones
  // too long for 32 bits, give 10240.
  const Case cases[] = {{"", 100}, {"5", 100}, {"100", 100}, {"4096", 4096},
                        {"10240", 10240}, {"99999999999", 10240}, {"-3", 100}};
  for (const auto& c : cases) EXPECT_EQ(ClampSpeedInput(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vht
