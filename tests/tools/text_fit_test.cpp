// The width check of the skin preview on small layouts: texts that fit pass, and each
// way a text can be cut off is reported — a line too wide, wrapped lines too high, a
// control pushed out of its box — while a line that ends in "…" and content scrolled
// out of a list's view are fine.
#include <gtest/gtest.h>

#include <memory>

#include "kit/kit_fixture.h"
#include "kit/label.h"
#include "tools/skinpreview/preview_fonts.h"
#include "tools/skinpreview/text_fit.h"

namespace vht::skinpreview {
namespace {

using kit::test::CaseName;
using kit::test::CreateTestWindow;
using kit::test::SkinFolder;
using kit::test::TestWindow;

struct FitCase {
  const char* what;
  const char* body;  // the window's root element (400 × 300)
  const char* problem;  // part of the one expected report, or "" for none
};

const FitCase kCases[] = {
    {"a short line fits", R"(<VBox><Label name="l" width="200" height="30" font="big" text="North"/></VBox>)", ""},
    {"a character no face can draw", R"(<VBox><Label name="l" width="200" height="30" font="big" text="North 𓀀"/></VBox>)",
     "no glyph"},
    {"a line too wide is cut off",
     R"(<VBox><Label name="l" width="60" height="30" font="big" text="The north awakens"/></VBox>)", "cut off"},
    {"an ellipsis may shorten a line",
     R"(<VBox><Label name="l" width="60" height="30" font="big" endellipsis="true" text="The north awakens"/></VBox>)", ""},
    {"wrapped lines that fit", R"(<VBox><Label name="l" width="120" height="200" font="small" singleline="false"
        text="The north awakens and the clans gather again"/></VBox>)", ""},
    {"wrapped lines too high are cut off", R"(<VBox><Label name="l" width="120" height="20" font="small"
        singleline="false" text="The north awakens and the clans gather again"/></VBox>)", "lines cut off"},
    {"a word wider than wrapped lines", R"(<VBox><Label name="l" width="40" height="200" font="big"
        singleline="false" text="Unbreakable"/></VBox>)", "a word is wider"},
    {"glyphs below a low control", R"(<VBox><Label name="l" width="200" height="8" font="big" text="Gypsy"/></VBox>)",
     "glyphs cut"},
    {"a text pushing its control out of its box", R"(<VBox><HBox name="row" width="100" height="30">
        <Label name="l" width="auto" font="big" text="The north awakens"/></HBox></VBox>)", "sticks out of row"},
    {"content scrolled out of a list's view", R"(<VBox><ListBox name="list" height="40"><Control height="60"/>
        <Label name="l" height="30" font="big" text="North"/></ListBox></VBox>)", ""},
};

// The fonts the skins are drawn with, as in the preview; the check also looks for
// characters that they cannot draw.
class BuiltinFonts : public ::testing::Environment {
 public:
  void SetUp() override {
    kit::test::App();
    ASSERT_TRUE(SetUpBuiltinFonts());
  }
};
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new BuiltinFonts);

class TextFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(TextFitTest, ReportsWhatIsCutOff) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, GetParam().body));
  ASSERT_TRUE(window);
  const std::vector<std::string> lines = CheckShownTexts(*window);
  if (std::string(GetParam().problem).empty()) {
    EXPECT_TRUE(lines.empty()) << lines.front();
    return;
  }
  // Wrapped lines cut off at the bottom also cut glyphs: one text may have two reports.
  bool found = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("l \"", 0), 0u) << line;
    found = found || line.find(GetParam().problem) != std::string::npos;
  }
  EXPECT_TRUE(found) << lines.size() << " report(s), the first: " << (lines.empty() ? "" : lines.front());
}

INSTANTIATE_TEST_SUITE_P(Table, TextFitTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(TextFitVariants, EachOtherTextIsCheckedAndTheOwnTextComesBack) {
  SkinFolder skin;
  auto* window = CreateTestWindow(skin, R"(<VBox><Label name="l" width="120" height="30" font="big" text="North"/></VBox>)");
  ASSERT_TRUE(window);
  Preview preview{std::unique_ptr<kit::Window>(window), {{"l", {"Up", "The north awakens"}}}};
  const std::vector<std::string> lines = CheckPreview(preview);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines.front().find("\"The north awakens\": cut off"), std::string::npos) << lines.front();
  EXPECT_EQ(window->Find<kit::Label>("l")->Text(), QStringLiteral("North"));
}

}  // namespace
}  // namespace vht::skinpreview
