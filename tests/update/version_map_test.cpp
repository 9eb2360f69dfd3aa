// Version maps in both layouts, the comparison that decides what to fetch, and the
// game-version strings.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "update/version_map.h"

namespace vht {
namespace {

VersionMap Parse(const std::string& text) {
  VersionMap map;
  std::string error;
  EXPECT_TRUE(ParseVersionMap(text, &map, &error)) << error;
  return map;
}

// The entries read alike; the version is an entry only in the flat layout (the written
// layout keeps it beside the list, where ReadMapVersion finds it).
TEST(VersionMapTest, ReadsBothLayoutsAlike) {
  VersionMap flat = Parse(R"({"a/b.txt": {"md5": "aa", "size": 3}, "c": {"md5": "cc"},
                              "version": {"md5": "1_2_3"}})");
  VersionMap listed = Parse(R"({"list": {"a/b.txt": {"md5": "aa", "size": 3},
                                         "c": {"md5": "cc"},}, "version": "1_2_3"})");
  EXPECT_EQ(flat.at("a/b.txt"), (VersionEntry{"aa", 3}));
  EXPECT_EQ(flat.at("c"), (VersionEntry{"cc", 0}));
  EXPECT_EQ(VersionOf(flat), "1_2_3");
  EXPECT_EQ(VersionOf(listed), "");
  flat.erase(kVersionKey);
  EXPECT_EQ(flat, listed);
}

// The servers' layout keeps the version as an entry, where the idle check looks for
// its "md5", and reads back like any map.
TEST(VersionMapTest, ServerLayoutPutsEntriesAndVersionAtTheTop) {
  VersionMap files{{"b c.txt", {"bb", 2}}, {"a/x", {"aa", 1}}};
  std::string text = FormatServerVersionMap(files, "1_0_2");
  EXPECT_EQ(text,
            "{\n\t\"a/x\" : \n\t{\n\t\t\"md5\" : \"aa\",\n\t\t\"size\" : 1\n\t},"
            "\n\t\"b c.txt\" : \n\t{\n\t\t\"md5\" : \"bb\",\n\t\t\"size\" : 2\n\t},"
            "\n\t\"version\" : \n\t{\n\t\t\"md5\" : \"1_0_2\",\n\t\t\"size\" : 0\n\t}\n}");
  VersionMap back = Parse(text);
  EXPECT_EQ(VersionOf(back), "1_0_2");
  back.erase(kVersionKey);
  EXPECT_EQ(back, files);
}

// A release may hold a file named "list" at its top; both layouts keep it as a file
// (the flat one used to be read as a map whose list was that file's entry, so nothing).
TEST(VersionMapTest, AFileNamedListReadsBackFromBothLayouts) {
  const VersionMap files{{"list", {"0123456789abcdef0123456789abcdef", 7}}, {"a/x", {"aa", 1}}};
  VersionMap server = Parse(FormatServerVersionMap(files, "1_0_2"));
  EXPECT_EQ(VersionOf(server), "1_0_2");
  server.erase(kVersionKey);
  EXPECT_EQ(server, files);
  EXPECT_EQ(Parse(FormatVersionMap(files, "1_0_2")), files);
}

TEST(VersionMapTest, RefusesBadTextAndPathsOutsideTheFolder) {
  // Text that is not JSON leaves the map as it was; parsed text replaces it.
  struct Case { const char* text; bool ok; bool keepsOld; };
  const Case cases[] = {
      {"", false, true},
      {"{\"a\": ", false, true},
      {R"({"../evil": {"md5": "x"}})", false, false},
      {R"({"list": {"/etc/passwd": {"md5": "x"}}})", false, false},
      {R"({"list": {"a/../../b": {"md5": "x"}}})", false, false},
      {R"({"list": {"C:/x": {"md5": "x"}}})", false, false},
      {R"({"list": {"a": {"md5": "x", "size": -1}}})", false, false},
      {R"({"list": {"a": {"md5": "x", "size": 1125899906842624}}})", false, false},
      {R"({"list": {"ok": {"md5": "x"}, "skipped": 5}})", true, false},
      {"[]", true, false},
  };
  for (const auto& c : cases) {
    VersionMap map{{"stale", {}}};
    std::string error;
    EXPECT_EQ(ParseVersionMap(c.text, &map, &error), c.ok) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
    EXPECT_EQ(map.count("stale"), c.keepsOld ? 1u : 0u) << c.text;
  }
  VersionMap map;
  ParseVersionMap(R"({"list": {"ok": {"md5": "x"}, "skipped": 5}})", &map, nullptr);
  EXPECT_EQ(map.size(), 1u);
}

TEST(VersionMapTest, SizesAbove2GiBSurviveAWriteAndRead) {
  test::TempDir dir;
  VersionMap files{{"big.pak", {"0123456789abcdef0123456789abcdef", 5368709120LL}}};
  ASSERT_TRUE(WriteVersionMap(dir / "m.txt", files, "2.0"));
  VersionMap back;
  ASSERT_TRUE(LoadVersionMap(dir / "m.txt", &back, nullptr));
  EXPECT_EQ(back, files);
  EXPECT_EQ(ReadMapVersion(dir / "m.txt", "1.0.0"), "2.0");
}

TEST(VersionMapTest, ReadMapVersionTakesStringOrObjectElseTheFallback) {
  test::TempDir dir;
  struct Case { const char* text; const char* version; };
  const Case cases[] = {
      {R"({"version": "3.1"})", "3.1"},
      {R"({"version": {"md5": "1_0_2"}})", "1_0_2"},
      {R"({"version": 7})", "fallback"},
      {"not json", "fallback"},
  };
  for (const auto& c : cases) {
    dir.Write("v.txt", c.text);
    EXPECT_EQ(ReadMapVersion(dir / "v.txt", "fallback"), c.version) << c.text;
  }
  EXPECT_EQ(ReadMapVersion(dir / "missing.txt", "1.0.0"), "1.0.0");
}

TEST(DiffVersionMapsTest, FetchesMissingAndChangedFilesOnly) {
  VersionMap local = {{"same", {"11", 1}},
                      {"changed", {"22", 2}},
                      {"resized", {"33", 3}},
                      {"local-only", {"44", 4}},
                      {"version", {"1_0_1", 0}}};
  VersionMap remote = {{"same", {"11", 1}},
                       {"changed", {"99", 2}},
                       {"resized", {"33", 300}},
                       {"new", {"55", 5}},
                       {"version", {"1_0_2", 0}}};
  VersionMap update;
  std::vector<std::string> deletions;
  DiffVersionMaps(local, remote, &update, &deletions);
  EXPECT_EQ(update, (VersionMap{{"changed", {"99", 2}}, {"new", {"55", 5}}}));
  EXPECT_EQ(deletions, std::vector<std::string>{"local-only"});
}

TEST(DiffVersionMapsTest, EmptyLocalTakesEverythingButTheVersion) {
  VersionMap local;
  VersionMap remote = {{"a", {"1", 1}}, {"version", {"2", 0}}};
  VersionMap update;
  std::vector<std::string> deletions;
  DiffVersionMaps(local, remote, &update, &deletions);
  EXPECT_EQ(update, (VersionMap{{"a", {"1", 1}}}));
  EXPECT_TRUE(deletions.empty());
}

TEST(GameVersionTest, FormatsForDisplayAndTellsGameVersions) {
  struct Case { const char* version; const char* shown; bool isGame; };
  const Case cases[] = {
      {"1020304_7_5", "1.2.3.4.5.7", true}, {"10000_0_0", "0.100.0.0.0", true},
      {"100_1_2", "0.0.100.2.1", true},     {"10001_3_4", "1.0.1.4.3", true},
      {"5_6_7", "0.0.5.7.6", true},         {"1.2.3", "1.2.3", false},
      {"1_2", "1_2", false},                {"a_b_c", "a_b_c", false},
      {"1_2_3_4", "1_2_3_4", false},        {"1__3", "1__3", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGameVersion(c.version), c.shown) << c.version;
    EXPECT_EQ(IsGameVersion(c.version), c.isGame) << c.version;
  }
}

TEST(GameVersionTest, ComparesThirdFieldBeforeSecond) {
  struct Case { const char* candidate; const char* local; const char* remote; int expected; };
  const Case cases[] = {
      {"", "1_1_1", "", 0},
      {"1_1_2", "", "", -1},
      {"bad", "1_1_1", "", -2},
      {"1_1_2", "1_1", "", -3},
      {"1_1_2", "1_1_1", "x_y_z", -4},
      {"1_1_3", "1_9_2", "", 1},    // 1_9_2 is older than 1_1_3
      {"1_9_2", "1_1_3", "", -6},
      {"1_1_1", "1_1_1", "", -6},
      {"2_0_0", "1_9_9", "1_9_9", 1},   // remote equals local: only local matters
      {"1_0_3", "1_0_1", "1_0_4", -7},  // remote moved past the candidate
      {"1_0_5", "1_0_1", "1_0_4", -5},
      {"1_0_4", "1_0_1", "1_0_4", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareGameVersions(c.candidate, c.local, c.remote), c.expected)
        << c.candidate << " " << c.local << " " << c.remote;
  }
}

}  // namespace
}  // namespace vht
