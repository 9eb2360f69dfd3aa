// Skin features the launcher's windows rely on: pages made by code and filled from
// fragment files, controls sized by their picture, texts that shrink to fit their
// control, the scroll bar of a list and the filled part of a progress bar.
#include <gtest/gtest.h>

#include <memory>

#include "kit/button.h"
#include "kit/kit_fixture.h"
#include "kit/list_box.h"
#include "kit/progress.h"

namespace vht::kit::test {
namespace {

// The fragment's padding and childmargin land on the box passed to FillBox. With padding 10,20 the
// first label starts at (10, 20), and the second starts at y = 20 + 30 + 5 = 55. A width of 390
// leaves out the 10 pixels of left padding.
TEST(SkinFragments, FillGivesABoxMadeByCodeTheFragmentsLookAndChildren) {
  SkinFolder skin;
  skin.Write("themes/default/test/page.xml",
             R"(<VBox padding="10,20,0,0" childmargin="5"><Label name="first" height="30" textid="STRING_CONFIRM"/>
                <Label name="second" height="30"/></VBox>)");
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<VBox><TabBox name="tabs"/></VBox>)"));
  ASSERT_TRUE(window);
  auto page = std::make_unique<VBox>();
  // The failed fill of a missing fragment returns false. The checks below still find both labels,
  // so a failed fill keeps the children an earlier fill added.
  ASSERT_TRUE(window->FillBox(page.get(), "test/page.xml"));
  EXPECT_FALSE(window->FillBox(page.get(), "test/missing.xml"));
  // The page is moved into the TabBox after the window was built, so the Rects are read only after
  // LayoutNow has laid it out.
  window->Find<TabBox>("tabs")->Add(std::move(page));
  window->LayoutNow();
  // textid is resolved when the fragment is loaded: STRING_CONFIRM shows as CONFIRM.
  EXPECT_EQ(window->Find<Label>("first")->Text(), QStringLiteral("CONFIRM"));
  EXPECT_EQ(window->FindControl("first")->Rect(), QRect(10, 20, 390, 30));
  EXPECT_EQ(window->FindControl("second")->Rect(), QRect(10, 55, 390, 30));
}

// Both buttons use width and height auto. A bkimage of 44x36 gives the control exactly that size.
// A normalimage with a dest rectangle leaves the size below the 10 pixels of its dest.
TEST(SkinFragments, AnAutomaticSizeIsAtLeastThePicture) {
  SkinFolder skin;
  skin.Write("themes/default/test/icon.png", PngBytes({44, 36}, Qt::red));
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<HBox>
      <Button name="icon" width="auto" height="auto" bkimage="icon.png"/>
      <Button name="placed" width="auto" height="auto" normalimage="file='icon.png' dest='0,0,10,10'"/></HBox>)"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->FindControl("icon")->Rect().size(), QSize(44, 36));
  // A picture placed inside the control does not size it.
  EXPECT_LT(window->FindControl("placed")->Rect().width(), 10);
}

// what names the case and becomes the test name through CaseName. label is the Label's XML inside
// a VBox. shrinks says whether its font must end up below 20 pixels.
struct ShrinkCase {
  const char* what;
  const char* label;
  bool shrinks;
};

// The font "big" is expected at 20 pixels whenever a label does not shrink. The no-autoshrink row
// is too wide for its 80 pixels yet must keep 20, so only autoshrink makes a label shrink.
const ShrinkCase kShrinkCases[] = {
    {"a line too wide", R"(<Label name="l" width="120" height="40" font="big" autoshrink="true" minfontsize="8"
        text="A rather long caption"/>)", true},
    {"wrapped lines too high", R"(<Label name="l" width="120" height="30" font="big" singleline="false"
        autoshrink="true" minfontsize="6" text="A rather long caption on several lines"/>)", true},
    {"a line that fits", R"(<Label name="l" width="300" height="40" font="big" autoshrink="true" text="Short"/>)", false},
    {"no autoshrink", R"(<Label name="l" width="80" height="40" font="big" text="A rather long caption"/>)", false},
};

class ShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkTest, ShrinksOnlyWhatDoesNotFit) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, std::string("<VBox>") + GetParam().label + "</VBox>"));
  ASSERT_TRUE(window);
  auto* label = window->Find<Label>("l");
  const QFont font = label->CurrentFont();
  // Labels that fit, or do not ask to shrink, must keep the font's full 20 pixels.
  if (!GetParam().shrinks) {
    EXPECT_EQ(font.pixelSize(), 20);
    return;
  }
  // Only a smaller size is required, not a particular one. What must hold is that the text then
  // fits the label's text rect.
  EXPECT_LT(font.pixelSize(), 20);
  const bool wrapped = !label->IsSingleLine();
  // A wrapped label is measured with its text rect's width as the wrap width, so its height is
  // checked as well. A single line is measured with 0, as in the broken-line test below, and only
  // its width matters.
  const QSize needed = Label::MeasureText(font, label->Text(), wrapped ? label->TextRect().width() : 0);
  EXPECT_LE(needed.width(), label->TextRect().width());
  if (wrapped) {
    EXPECT_LE(needed.height(), label->TextRect().height());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ShrinkTest, ::testing::ValuesIn(kShrinkCases),
                         [](const auto& info) { return CaseName(info.param.what); });

// An explicit line break measures exactly two single lines high. It is wider because "Awakens" is
// longer than "North".
TEST(SkinText, ABrokenLineMeasuresTwoLinesHigh) {
  SkinFolder skin;
  const QFont font = Resources::Instance().MakeFontById("small");
  const QSize one = Label::MeasureText(font, "North", 0);
  const QSize two = Label::MeasureText(font, "North\nAwakens", 0);
  EXPECT_EQ(two.height(), 2 * one.height());
  EXPECT_GT(two.width(), one.width());
}

// Each call renders the whole window afresh at scale 1.0, so a pixel read after ScrollBy or
// SetValue shows the new state.
QColor PixelAt(TestWindow& window, QPoint point) { return window.RenderToImage(1.0).pixelColor(point); }

// Four 100-pixel controls give 400 pixels of content in a 100-pixel list. The thumb therefore
// spans 25 of the track's 100 pixels. x = 397 falls inside the 6-pixel bar at the right edge, and
// x = 380 lies outside it.
TEST(SkinBars, TheScrollThumbShowsWhereTheListIs) {
  SkinFolder skin;
  skin.Write("themes/default/test/thumb.png", PngBytes({6, 24}, Qt::green));
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<VBox><ListBox name="list" height="100" scrollbar="true"
      scrollbarwidth="6" scrollthumbimage="file='thumb.png' corner='3,3,3,3'">
      <Control height="100"/><Control height="100"/><Control height="100"/><Control height="100"/></ListBox></VBox>)"));
  ASSERT_TRUE(window);
  auto* list = window->Find<ListBox>("list");
  // A quarter of the content is in view: the thumb covers the top quarter of the track.
  EXPECT_EQ(PixelAt(*window, {397, 5}), QColor(Qt::green));
  EXPECT_NE(PixelAt(*window, {397, 40}), QColor(Qt::green));
  EXPECT_NE(PixelAt(*window, {380, 5}), QColor(Qt::green));
  // Scrolling by 300 = 400 - 100 reaches the end. The thumb moves to the track's last quarter,
  // 75..99, so y = 95 is green and y = 5 is not.
  list->ScrollBy(300, false);
  EXPECT_EQ(PixelAt(*window, {397, 95}), QColor(Qt::green));
  EXPECT_NE(PixelAt(*window, {397, 5}), QColor(Qt::green));
}

// A value of 40 fills 80 of the bar's 200 pixels. Pixels 78 and 82 lie on either side of the edge
// of the fill.
TEST(SkinBars, ANineSliceBarFillsUpToTheValue) {
  SkinFolder skin;
  skin.Write("themes/default/test/fill.png", PngBytes({24, 8}, Qt::blue));
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<VBox><Progress name="bar" width="200" height="8"
      foreimage="file='fill.png' corner='4,4,4,4'" value="40"/></VBox>)"));
  ASSERT_TRUE(window);
  EXPECT_EQ(PixelAt(*window, {40, 4}), QColor(Qt::blue));
  EXPECT_EQ(PixelAt(*window, {78, 4}), QColor(Qt::blue));
  EXPECT_NE(PixelAt(*window, {82, 4}), QColor(Qt::blue));
  window->Find<Progress>("bar")->SetValue(1);
  // Below its corners' width the bar keeps its ends and is cut at the value.
  EXPECT_EQ(PixelAt(*window, {1, 4}), QColor(Qt::blue));
  // At value 1 the fill is cut at about 2 pixels, although the two 4-pixel corners alone would
  // take 8. So x = 6 is past it.
  EXPECT_NE(PixelAt(*window, {6, 4}), QColor(Qt::blue));
}

}  // namespace
}  // namespace vht::kit::test
