// The balloon request block: the fixed UTF-16 layout round-trips, strings too long for
// their field are cut at a character boundary, and blocks of the wrong size or with an
// unterminated string are refused without touching the caller's request.
#include <gtest/gtest.h>

#include "system/game_balloon.h"

namespace vht::system {
namespace {

TEST(GameBalloonTest, TheLayoutMatchesTheFixedBlock) {
  BalloonRequest request{"Varnholt", "Pre-download finished", "/usr/share/sounds/done.wav",
                         0x0102030405060708ull};
  std::string block = EncodeBalloonRequest(request);
  ASSERT_EQ(block.size(), 2696u);
  EXPECT_EQ(block.substr(0, 4), std::string("V\0a\0", 4));
  EXPECT_EQ(block.substr(128, 4), std::string("P\0r\0", 4));
  EXPECT_EQ(block.substr(640, 2), std::string("/\0", 2));
  EXPECT_EQ(block.substr(2688), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  BalloonRequest parsed;
  std::string error;
  ASSERT_EQ(ParseBalloonRequest(block, &parsed, &error), kBalloonParsed) << error;
  EXPECT_EQ(parsed, request);
}

TEST(GameBalloonTest, LongStringsAreCutToTheirFieldsAtCharacterBoundaries) {
  // 62 units, then a surrogate pair that would need units 63 and 64: the pair is dropped
  // whole, leaving room for the terminator.
  std::string title = std::string(62, 't') + "\xF0\x9F\x8E\xAE";
  BalloonRequest request{title, std::string(300, 'x'), std::string(2000, 's'), 7};
  BalloonRequest parsed;
  std::string error;
  ASSERT_EQ(ParseBalloonRequest(EncodeBalloonRequest(request), &parsed, &error), kBalloonParsed);
  EXPECT_EQ(parsed.title, std::string(62, 't'));
  EXPECT_EQ(parsed.text, std::string(255, 'x'));
  EXPECT_EQ(parsed.soundPath, std::string(1023, 's'));
  EXPECT_EQ(parsed.flashWindow, 7u);
}

TEST(GameBalloonTest, MalformedBlocksAreRefused) {
  std::string good = EncodeBalloonRequest({"t", "x", "", 1});
  auto filled = [&good](size_t offset, size_t units) {
    std::string block = good;
    for (size_t i = 0; i < units; ++i) block[offset + 2 * i] = 'a';
    return block;
  };
  struct Case {
    const char* name;
    std::string block;
    int32_t code;
  };
  const Case cases[] = {
      {"empty", "", kBalloonWrongSize},
      {"one byte short", good.substr(0, good.size() - 1), kBalloonWrongSize},
      {"one byte long", good + '\0', kBalloonWrongSize},
      {"without the window id", good.substr(0, 2688), kBalloonWrongSize},
      {"title fills its field", filled(0, 64), kBalloonUnterminated},
      {"text fills its field", filled(128, 256), kBalloonUnterminated},
      {"sound path fills its field", filled(640, 1024), kBalloonUnterminated},
  };
  for (const Case& c : cases) {
    BalloonRequest request{"kept", "", "", 9};
    std::string error;
    EXPECT_EQ(ParseBalloonRequest(c.block, &request, &error), c.code) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(request.title, "kept") << c.name;
  }
  // One unit short of filling the field still leaves a terminator.
  BalloonRequest request;
  std::string error;
  EXPECT_EQ(ParseBalloonRequest(filled(0, 63), &request, &error), kBalloonParsed) << error;
  EXPECT_EQ(request.title, std::string(63, 'a'));
}

}  // namespace
}  // namespace vht::system
