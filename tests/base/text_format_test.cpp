// Text conversion, the player-facing size and time texts, the language-file line rule
// and the relative-path rule.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/human_format.h"
#include "base/ini_text.h"
#include "base/relative_path.h"
#include "base/text.h"

namespace vht {
namespace {

TEST(TextTest, RoundTripsEveryPlane) {
  for (std::string s : {"", "ascii", "Türkçe", "العربية", "ไทย", "简体中文", "😀 emoji"}) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  }
  EXPECT_EQ(Utf8ToUtf16("😀").size(), 2u);  // one surrogate pair
}

TEST(TextTest, MalformedInputBecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\xFFFD");       // cut sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\xFFFD");     // overlong "/"
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(TextTest, TruncateKeepsTerminatorRoomAndSurrogatePairs) {
  EXPECT_EQ(TruncateUtf16(u"abcdef", 4), u"abc");
  EXPECT_EQ(TruncateUtf16(u"ab", 32), u"ab");
  EXPECT_EQ(TruncateUtf16(u"ab\U0001F600", 4), u"ab");  // the pair does not fit whole
  EXPECT_EQ(TruncateUtf16(u"abc", 0), u"");
}

TEST(HumanFormatTest, SizeTextsSwitchUnitAtTheThresholds) {
  struct Case { int64_t bytes; const char* text; };
  const Case cases[] = {
      {0, " 0.00KB"},          {1023, " 1.00KB"},        {1048575, "1024.00KB"},
      {1048576, " 1.00M"},     {1073741823, "1024.00M"}, {1073741824, " 1.00G"},
      {4294967296, " 4.00G"},  {5368709120LL * 4, "20.00G"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

TEST(HumanFormatTest, DurationHoursAreNotLimitedToTwoDigits) {
  EXPECT_EQ(FormatDurationText(0), "00:00:00");
  EXPECT_EQ(FormatDurationText(3661), "01:01:01");
  EXPECT_EQ(FormatDurationText(360000 + 59), "100:00:59");
  EXPECT_EQ(FormatDurationText(-5), "00:00:00");
}

// Figures that ran past their total (a file fetched again during an apply) never show
// above 100, and a job with nothing to do is done.
TEST(HumanFormatTest, PercentDoneStaysWithinZeroAndAHundred) {
  const struct {
    int64_t done, total;
    int32_t percent;
  } cases[] = {{0, 0, 100}, {5, 0, 100}, {0, 10, 0}, {5, 10, 50}, {999, 1000, 99}, {1000, 1000, 100},
               {739730, 9930, 100}, {-1, 10, 0}, {int64_t{1} << 40, int64_t{1} << 41, 50}};
  for (const auto& c : cases) EXPECT_EQ(PercentDone(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(IniTextTest, EntriesComeInFileOrderWithoutCommentsSpacesOrLineEnds) {
  const std::string_view text =
      "\xEF\xBB\xBF; Section\r\nSTRING_A = First text \r\n\nSTRING_B=x = y\n  ; indented comment\n"
      "no equals sign\n = no key\nSTRING_C =\n\tSTRING_D\t=\t\xD9\x85\xD8\xB1\nSTRING_A = again";
  std::vector<std::pair<std::string, std::string>> entries;
  ForEachIniEntry(text, [&](std::string_view key, std::string_view value) {
    entries.emplace_back(key, value);
  });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"STRING_A", "First text"}, {"STRING_B", "x = y"}, {"STRING_C", ""},
      {"STRING_D", "\xD9\x85\xD8\xB1"}, {"STRING_A", "again"}};
  EXPECT_EQ(entries, expected);
}

TEST(RelativePathTest, OnlyPathsThatStayInsideTheirFolderPass) {
  struct Case { const char* path; bool safe; };
  const Case cases[] = {
      {"a.txt", true},          {"cef/locales/en-US.pak", true}, {"a..b/c", true},
      {"", false},              {"/etc/passwd", false},          {"../x", false},
      {"a/../../x", false},     {"a//b", false},                 {"a/", false},
      {"./a", false},           {"C:/Windows/x", false},         {"a\\..\\b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
}

}  // namespace
}  // namespace vht
