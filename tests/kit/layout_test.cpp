// Layout results of the control tree as tables: fixed, auto and stretching sizes,
// margins, padding, gaps, alignment, floats, min/max, tab pages, scrolled lists and
// right-to-left mirroring; plus lookups of missing controls and layouts too deep or too
// large to build.
#include <gtest/gtest.h>

#include <memory>

#include "kit/button.h"
#include "kit/kit_fixture.h"
#include "kit/list_box.h"
#include "kit/skin_builder.h"

namespace vht::kit::test {
namespace {

// One table row. `what` both explains a failure and, through CaseName, becomes the test's name, so
// descriptions must still differ after that conversion. `control` is the name looked up after
// layout.
struct LayoutCase {
  const char* what;
  const char* body;  // the window's root element
  const char* control;
  QRect expected;
};

// Every body is laid out in the 400 × 300 window of WriteLayout. Stretching children split 400 −
// 100 = 300 into 150 each, so c starts at 250. With 99 fixed, the 301 left splits as 151 + 150 and
// b takes the extra pixel. Padding reads left, top, right, bottom, so b starts at 10 + 50 + 5 = 65
// and is 400 − 20 − 55 = 325 wide. Margin 5,6,7,8 makes a 400 − 12 = 388 wide and puts the next
// child at 6 + 40 + 8 = 54. The auto box is 30 + 3 + 40 + 5 = 78 wide.
const LayoutCase kCases[] = {
    {"fixed size", R"(<HBox><Control name="a" width="100" height="50"/></HBox>)", "a", {0, 0, 100, 50}},
    {"stretch shares what fixed sizes leave",
     R"(<HBox><Control width="100"/><Control name="b"/><Control name="c"/></HBox>)", "c", {250, 0, 150, 300}},
    {"odd pixels go to the first stretching child",
     R"(<HBox><Control width="99"/><Control name="b"/><Control/></HBox>)", "b", {99, 0, 151, 300}},
    {"padding and child margin", R"(<HBox padding="10,20,10,20" childmargin="5">
        <Control width="50"/><Control name="b"/></HBox>)", "b", {65, 20, 325, 260}},
    {"margins along and across", R"(<VBox><Control name="a" height="40" margin="5,6,7,8"/>
        <Control name="b"/></VBox>)", "a", {5, 6, 388, 40}},
    {"margins push the next child", R"(<VBox><Control height="40" margin="5,6,7,8"/>
        <Control name="b"/></VBox>)", "b", {0, 54, 400, 246}},
    {"auto size of a box is its children", R"(<HBox><HBox name="a" width="auto" height="auto" childmargin="3">
        <Control width="30" height="20"/><Control width="40" height="25" margin="0,0,5,0"/></HBox></HBox>)",
     "a", {0, 0, 78, 25}},
    {"auto size of a vertical box", R"(<VBox><VBox name="a" width="auto" height="auto" padding="2,2,2,2">
        <Control width="30" height="20"/><Control width="40" height="25"/></VBox></VBox>)", "a", {0, 0, 44, 49}},
    {"centred across a vertical box", R"(<VBox><Control name="a" width="100" height="20" halign="center"/></VBox>)",
     "a", {150, 0, 100, 20}},
    {"right across a vertical box", R"(<VBox><Control name="a" width="100" height="20" halign="right"/></VBox>)",
     "a", {300, 0, 100, 20}},
    {"centred across a horizontal box", R"(<HBox><Control name="a" width="10" height="100" valign="center"/></HBox>)",
     "a", {0, 100, 10, 100}},
    {"aligned in an overlapping box", R"(<Box><Control name="a" width="100" height="50" halign="right" valign="bottom"/></Box>)",
     "a", {300, 250, 100, 50}},
    {"float at its position", R"(<Box padding="10,10,10,10"><Control width="20"/>
        <Control name="a" float="true" pos="5,6,55,36"/></Box>)", "a", {15, 16, 50, 30}},
    {"float aligned right", R"(<Box><Control name="a" float="true" halign="right" pos="0,8,32,40"/></Box>)",
     "a", {368, 8, 32, 32}},
    {"floats stay out of the line", R"(<HBox><Control float="true" pos="0,0,300,10"/><Control name="b" width="50"/></HBox>)",
     "b", {0, 0, 50, 300}},
    {"max size holds a stretching child", R"(<HBox><Control name="a" maxwidth="100"/><Control name="b"/></HBox>)",
     "b", {100, 0, 300, 300}},
    {"min size holds a stretching child", R"(<HBox><Control width="300"/><Control name="a" minwidth="80"/><Control name="b"/></HBox>)",
     "b", {380, 0, 20, 300}},
    {"fixed size larger than the space is cut", R"(<VBox padding="0,0,0,0"><Control name="a" width="900" height="20"/></VBox>)",
     "a", {0, 0, 400, 20}},
    {"hidden children take no space", R"(<HBox><Control width="100" visible="false"/><Control name="b" width="50"/></HBox>)",
     "b", {0, 0, 50, 300}},
    {"a class gives its size unless the layout fixes one", R"(<HBox><Label name="a" class="wide" width="120"/></HBox>)",
     "a", {0, 0, 120, 50}},
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesTheControl) {
  SkinFolder skin;
  // Each row builds its own skin and window. The unique_ptr deletes the window when the test ends,
  // and the ASSERT stops the test if the layout failed to build.
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, GetParam().body));
  ASSERT_TRUE(window);
  Control* control = window->FindControl(GetParam().control);
  ASSERT_TRUE(control);
  // Expected values are QRect(left, top, width, height). Class wide gives 200 × 50, but the
  // layout's width 120 wins while the height 50 stays. Maxwidth 100 leaves b 300. In the min row
  // the 100 left would split 50 and 50; a is raised to 80 and b keeps 20 at 380. A float's pos is
  // two corners offset by the padding, so 5,6,55,36 inside padding 10 becomes 15,16 and 50 × 30.
  EXPECT_EQ(control->Rect(), GetParam().expected) << GetParam().what;
}

// gtest accepts only letters, digits and underscores in parameter names, hence CaseName.
INSTANTIATE_TEST_SUITE_P(Table, LayoutTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return CaseName(info.param.what); });

TEST(LayoutMirror, RightToLeftMirrorsEveryRectangle) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(
      skin, R"(<HBox padding="10,0,0,0"><Control name="a" width="100"/><Control name="b" width="40" float="true" pos="5,5,45,45"/></HBox>)"));
  ASSERT_TRUE(window);
  // A direction change takes effect at the next LayoutNow. Mirroring maps x to 400 − x − width.
  // Left to right, a sits at 10 after the padding, so mirrored it sits at 400 − 10 − 100 = 290.
  // The float sits at 5 + 10 = 15 and is 40 wide, so it lands at 345.
  window->SetRightToLeft(true);
  window->LayoutNow();
  EXPECT_EQ(window->FindControl("a")->Rect(), QRect(290, 0, 100, 300));
  EXPECT_EQ(window->FindControl("b")->Rect(), QRect(345, 5, 40, 40));
}

TEST(LayoutPages, TabBoxShowsOnlyTheSelectedPage) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(
      skin, R"(<TabBox name="tabs" selectedid="1"><Control name="p0"/><Control name="p1"/></TabBox>)"));
  ASSERT_TRUE(window);
  auto* tabs = window->Find<TabBox>("tabs");
  ASSERT_TRUE(tabs);
  EXPECT_FALSE(window->FindControl("p0")->IsVisible());
  EXPECT_TRUE(window->FindControl("p1")->IsVisible());
  // Selecting index 0 of the two pages succeeds, while index 2 is out of range and fails.
  // Visibility is checked after the next layout.
  EXPECT_TRUE(tabs->SelectItem(0));
  EXPECT_FALSE(tabs->SelectItem(2));
  window->LayoutNow();
  EXPECT_TRUE(window->FindControl("p0")->IsVisible());
  EXPECT_FALSE(window->FindControl("p1")->IsVisible());
}

TEST(LayoutLists, ScrollingMovesItemsWithinTheContent) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<VBox><ListBox name="list" height="100">
      <Control name="i0" height="40"/><Control height="40"/><Control height="40"/>
      <Control height="40"/><Control name="i4" height="40"/></ListBox></VBox>)"));
  ASSERT_TRUE(window);
  auto* list = window->Find<ListBox>("list");
  ASSERT_TRUE(list);
  // Five items of 40 make 200 of content in a list 100 tall, so the offset can reach 200 − 100 =
  // 100.
  EXPECT_EQ(list->MaxScrollOffset(), 100);
  // Passing false scrolls at once, unlike the animated call in the next test. The new offset shows
  // in the rectangles only after LayoutNow.
  list->ScrollBy(60, false);
  window->LayoutNow();
  EXPECT_EQ(window->FindControl("i0")->Rect().top(), -60);
  // A scroll past the end is clamped to the maximum of 100, which leaves the last item at 4 × 40 −
  // 100 = 60.
  list->ScrollBy(500, false);
  window->LayoutNow();
  EXPECT_EQ(list->ScrollOffset(), 100);
  EXPECT_EQ(window->FindControl("i4")->Rect(), QRect(0, 60, 400, 40));
}

TEST(LayoutLists, HorizontalAnimatedScrollReachesItsTarget) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<VBox><ListBox name="list" layout="horizontal" width="100" height="50">
      <Control name="i0" width="80"/><Control width="80"/><Control width="80"/></ListBox></VBox>)"));
  ASSERT_TRUE(window);
  auto* list = window->Find<ListBox>("list");
  // Three items of 80 give 240 of content in a width of 100. The maximum is therefore 140, and 90
  // lies within it, so it is reached exactly.
  list->ScrollBy(90, true);
  EXPECT_EQ(list->ScrollOffset(), 0);  // moves over the next frames, not at once
  // The loop runs while Animate returns true, for at most 200 calls. An animation that never
  // settles therefore fails the checks below instead of hanging.
  for (int frame = 0; frame < 200 && list->Animate(16); ++frame) {
  }
  window->LayoutNow();
  EXPECT_EQ(list->ScrollOffset(), 90);
  EXPECT_EQ(window->FindControl("i0")->Rect().left(), -90);
}

TEST(LayoutLookup, MissingOrOtherControlsAreNull) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(
      CreateTestWindow(skin, R"(<VBox><Label name="label"/><Include source="missing.xml"/></VBox>)"));
  // The Include of a file that does not exist does not stop the window from being created.
  ASSERT_TRUE(window);
  EXPECT_EQ(window->FindControl("nothing"), nullptr);
  // Find<T> returns null when the named control has another type, as for this Label asked for as a
  // Button.
  EXPECT_EQ(window->Find<Button>("label"), nullptr);
  EXPECT_NE(window->Find<Label>("label"), nullptr);
}

TEST(LayoutLookup, IncludeInsertsAnotherLayout) {
  SkinFolder skin;
  skin.Write("themes/default/public/bar.xml", R"(<HBox height="30"><Button name="inner" width="60"/></HBox>)");
  std::unique_ptr<TestWindow> window(
      CreateTestWindow(skin, R"(<VBox><Control height="10"/><Include source="../public/bar.xml"/></VBox>)"));
  ASSERT_TRUE(window);
  auto* inner = window->Find<Button>("inner");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->Rect(), QRect(0, 10, 60, 30));
}

// A layout from a damaged or hostile pack is refused instead of exhausting the stack
// (deep nesting) or, through includes that include themselves several times, building
// ten to the eighth controls.
TEST(LayoutLimits, TooDeepOrSelfMultiplyingLayoutsAreRefused) {
  SkinFolder skin;
  std::string includes;
  // many.xml includes itself ten times, so each level multiplies the control count by ten without
  // end. The deep body nests 20000 boxes.
  for (int i = 0; i < 10; ++i) includes += R"(<Include source="many.xml"/>)";
  skin.Write("themes/default/test/many.xml", "<VBox>" + includes + "</VBox>");
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<VBox>";
  for (int i = 0; i < 20000; ++i) deep += "</VBox>";
  for (const std::string& body : {deep, "<VBox>" + includes + "</VBox>"}) {
    // A fresh builder is made for each body, so the error read below belongs to that body alone.
    SkinBuilder builder("test", nullptr);
    EXPECT_EQ(builder.BuildText(body, nullptr), nullptr);
    EXPECT_NE(builder.Error().find("layout"), std::string::npos) << builder.Error();
  }
  std::string leaves;
  for (int i = 0; i < 10; ++i) leaves += R"(<Include source="leaf.xml"/>)";
  skin.Write("themes/default/test/ten.xml", "<VBox>" + leaves + "</VBox>");
  skin.Write("themes/default/test/leaf.xml", "<Label/>");
  // Twenty leaves come through the same file included twice side by side rather than inside
  // itself. This must still build, since repeating a file is not self-inclusion.
  SkinBuilder builder("test", nullptr);
  EXPECT_NE(builder.BuildText(R"(<VBox><Include source="ten.xml"/><Include source="ten.xml"/></VBox>)", nullptr),
            nullptr) << builder.Error();
}

// Skin numbers beyond any screen are clamped, so that the arithmetic on them (a
// rectangle's right edge, sums in the layout) cannot overflow.
TEST(LayoutLimits, NumbersBeyondAnyScreenAreClamped) {
  // Values clamp to ±kMaxSkinNumber, so the most negative int gives −kMaxSkinNumber, not a value
  // one further out. Surrounding spaces are accepted.
  EXPECT_EQ(ParseInt("2147483647"), kMaxSkinNumber);
  EXPECT_EQ(ParseInt(" -2147483648 "), -kMaxSkinNumber);
  EXPECT_EQ(ParseInt("1234"), 1234);
  // The corners are clamped like single numbers. The expected right and bottom are one less
  // because QRect's two-point constructor counts the second point as inside the rectangle.
  EXPECT_EQ(ParseRectPoints("0,0,-2147483648,2147483647"),
            QRect(QPoint(0, 0), QPoint(-kMaxSkinNumber - 1, kMaxSkinNumber - 1)));
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(
      skin, R"(<VBox><Control name="far" float="true" pos="0,0,-2147483648,-2147483648" margin="2147483647,0,2147483647,0"/></VBox>)"));
  ASSERT_TRUE(window);
  // The extreme pos and margins only have to build; the control must then be found.
  EXPECT_NE(window->FindControl("far"), nullptr);
}

TEST(LayoutLookup, FragmentFillsAList) {
  SkinFolder skin;
  std::unique_ptr<TestWindow> window(CreateTestWindow(skin, R"(<VBox><ListBox name="list"/></VBox>)"));
  auto* list = window->Find<ListBox>("list");
  // AddFromXml parses the fragment as a child of the list. Its textid is resolved against the
  // en.ini that SkinFolder wrote, whose STRING_CONFIRM is CONFIRM.
  Control* item = window->AddFromXml(
      list, R"(<ListContainerElement height="30"><Label name="cell" textid="STRING_CONFIRM"/></ListContainerElement>)");
  ASSERT_TRUE(item);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(window->Find<Label>("cell")->Text(), QStringLiteral("CONFIRM"));
}

}  // namespace
}  // namespace vht::kit::test
