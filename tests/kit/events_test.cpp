// Events of the control tree, driven by simulated mouse and key input offscreen:
// clicks and their bubbling to boxes and the window root, enter/leave, button down,
// option groups, list selection, the focus keys, the real text field, the
// top-window message and owners disabled while a window they own is open.
#include <QBuffer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "kit/button.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/kit_fixture.h"
#include "kit/list_box.h"

namespace vht::kit::test {
namespace {

// Outer column with a 100-tall row holding two 100x40 buttons, the second disabled, and then
// "rest", which gives the tests a spot outside both buttons for moves and releases.
constexpr const char* kNested = R"(<VBox name="outer"><HBox name="inner" height="100">
    <Button name="btn" width="100" height="40"/><Button name="off" width="100" height="40" enabled="false"/>
    </HBox><Control name="rest"/></VBox>)";

// Each test builds one window from a layout body in its own skin folder, then drives it with QTest
// input aimed at the centres of named controls.
class EventsTest : public ::testing::Test {
 protected:
  // Resetting the pointer deletes any earlier window first. Draining after show lets layout and
  // the first paint finish, so control rectangles are final before any input is simulated.
  void Open(const char* body) {
    window.reset(CreateTestWindow(skin, body));
    ASSERT_TRUE(window);
    window->show();
    Drain();
  }
  // The name must exist in the open layout, because the found control is used unchecked. Its
  // rectangle is in window coordinates, which is what QTest expects for a window target.
  QPoint CenterOf(const char* name) { return window->FindControl(name)->Rect().center(); }
  void Click(const char* name) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, CenterOf(name)); }

  SkinFolder skin;
  std::unique_ptr<TestWindow> window;
};

// Who handles a click on "btn", and who sees it.
struct BubbleCase {
  // Serves as the failure message and, through CaseName, as the generated test name.
  const char* what;
  // Returned by the button's click handler; true ends the bubbling there.
  bool buttonStops;
  bool innerStops;
  // Order of handlers that ran, each written as level and sender. The sender stays "btn" at every
  // level.
  std::vector<std::string> expectedSeen;
};

class BubbleTest : public EventsTest, public ::testing::WithParamInterface<BubbleCase> {};

// The outer box never stops the event, so when nobody below stops it the click also lands in the
// window root's record.
TEST_P(BubbleTest, ClickBubblesUntilHandled) {
  Open(kNested);
  std::vector<std::string> seen;
  const BubbleCase& c = GetParam();
  window->FindControl("btn")->AttachClick([&](const Event& e) {
    seen.push_back("btn:" + e.sender->Name());
    return c.buttonStops;
  });
  window->FindControl("inner")->AttachBubbledEvent(EventType::kClick, [&](const Event& e) {
    seen.push_back("inner:" + e.sender->Name());
    return c.innerStops;
  });
  window->FindControl("outer")->AttachBubbledEvent(EventType::kClick, [&](const Event& e) {
    seen.push_back("outer:" + e.sender->Name());
    return false;
  });
  Click("btn");
  // The root's record is read only after the click, so its entry comes last, matching the root as
  // the final stop.
  for (const Event& e : window->rootEvents) {
    if (e.type == EventType::kClick) seen.push_back("root:" + e.sender->Name());
  }
  EXPECT_EQ(seen, c.expectedSeen) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BubbleTest,
    ::testing::Values(
        BubbleCase{"nobody handles", false, false, {"btn:btn", "inner:btn", "outer:btn", "root:btn"}},
        BubbleCase{"the button handles", true, false, {"btn:btn"}},
        BubbleCase{"the inner box handles", false, true, {"btn:btn", "inner:btn"}}),
    [](const auto& info) { return CaseName(info.param.what); });

// A press on the button released over "rest" must not count, and a click on the disabled button
// must not count even with a handler attached. Only the last full click gives 1.
TEST_F(EventsTest, ClickNeedsPressAndReleaseOnTheEnabledButton) {
  Open(kNested);
  int clicks = 0;
  window->FindControl("btn")->AttachClick([&](const Event&) { ++clicks; return true; });
  window->FindControl("off")->AttachClick([&](const Event&) { ++clicks; return true; });
  QTest::mousePress(window.get(), Qt::LeftButton, {}, CenterOf("btn"));
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, CenterOf("rest"));
  Click("off");
  EXPECT_EQ(clicks, 0);
  Click("btn");
  EXPECT_EQ(clicks, 1);
}

// Expected sequence: entering and leaving "btn", entering and leaving "rest", then the press back
// over "btn" enters it before button down. The click follows the release.
TEST_F(EventsTest, EnterLeaveAndButtonDownReachTheRoot) {
  Open(kNested);
  QTest::mouseMove(window.get(), CenterOf("btn"));
  QTest::mouseMove(window.get(), CenterOf("rest"));
  QTest::mousePress(window.get(), Qt::LeftButton, {}, CenterOf("btn"));
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, CenterOf("btn"));
  std::vector<std::pair<EventType, std::string>> seen;
  for (const Event& e : window->rootEvents) seen.emplace_back(e.type, e.sender->Name());
  const std::vector<std::pair<EventType, std::string>> expected = {
      {EventType::kMouseEnter, "btn"},  {EventType::kMouseLeave, "btn"},
      {EventType::kMouseEnter, "rest"}, {EventType::kMouseLeave, "rest"},
      {EventType::kMouseEnter, "btn"},  {EventType::kButtonDown, "btn"},
      {EventType::kClick, "btn"}};
  EXPECT_EQ(seen, expected);
}

// Options sharing group "g" are exclusive, so selecting b reports "-a" before "+b". The option in
// group "other" leaves b alone. The check box toggles on each click on its own, giving "+check"
// then "-check".
TEST_F(EventsTest, OptionGroupKeepsOneSelected) {
  Open(R"(<HBox><Option name="a" group="g" width="50" selected="true"/><Option name="b" group="g" width="50"/>
      <Option name="c" group="other" width="50"/><CheckBox name="check" width="50"/></HBox>)");
  Click("b");
  Click("c");
  Click("check");
  EXPECT_FALSE(window->Find<Option>("a")->IsSelected());
  EXPECT_TRUE(window->Find<Option>("b")->IsSelected());
  EXPECT_TRUE(window->Find<Option>("c")->IsSelected());
  EXPECT_TRUE(window->Find<CheckBox>("check")->IsSelected());
  Click("check");
  EXPECT_FALSE(window->Find<CheckBox>("check")->IsSelected());
  std::vector<std::string> changes;
  for (const Event& e : window->rootEvents) {
    if (e.type == EventType::kSelect) changes.push_back("+" + e.sender->Name());
    if (e.type == EventType::kUnselect) changes.push_back("-" + e.sender->Name());
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"-a", "+b", "+c", "+check", "-check"}));
}

TEST_F(EventsTest, ClickingAListItemSelectsIt) {
  // The leading 40-tall control offsets the list from the window top. The label inside e1 has
  // mouse off, so a click landing on it still counts as a click on e1.
  Open(R"(<VBox><Control height="40"/><ListBox name="list"><ListContainerElement name="e0" height="30"/>
      <ListContainerElement name="e1" height="30"><Label name="cell" mouse="false"/></ListContainerElement></ListBox></VBox>)");
  auto* list = window->Find<ListBox>("list");
  Click("e1");
  EXPECT_EQ(list->CurrentSelection(), 1);
  EXPECT_TRUE(window->Find<ListContainerElement>("e1")->IsSelected());
  Click("e0");
  EXPECT_FALSE(window->Find<ListContainerElement>("e1")->IsSelected());
  std::vector<int> indexes;
  for (const Event& e : window->rootEvents) {
    // Only kSelect events sent by the list itself are kept, since those carry the item index: 1
    // for e1, then 0 for e0.
    if (e.type == EventType::kSelect && e.sender == list) indexes.push_back(e.index);
  }
  EXPECT_EQ(indexes, (std::vector<int>{1, 0}));
}

// The handler removes every child of "inner", including the button that fired. The click must
// still finish its bubbling and reach the root, and draining afterwards lets any deferred cleanup
// run.
TEST_F(EventsTest, AHandlerMayRemoveTheControlThatFired) {
  Open(kNested);
  auto* inner = window->Find<Box>("inner");
  window->FindControl("btn")->AttachClick([&](const Event&) {
    inner->RemoveAll();
    return false;
  });
  Click("btn");
  Drain();
  EXPECT_EQ(inner->Count(), 0);
  EXPECT_EQ(window->FindControl("btn"), nullptr);
  ASSERT_FALSE(window->rootEvents.empty());
  EXPECT_EQ(window->rootEvents.back().type, EventType::kClick);
}

// Escape is recorded in the window's key list. The first Tab focuses "one", the second moves focus
// to "two" and marks it visibly focused, and Return activates the focused button as one click.
TEST_F(EventsTest, KeysReachTheWindowAndActivateTheFocus) {
  Open(R"(<HBox><Button name="one" width="50"/><Button name="two" width="50"/></HBox>)");
  int clicks = 0;
  window->FindControl("two")->AttachClick([&](const Event&) { ++clicks; return true; });
  QTest::keyClick(window.get(), Qt::Key_Escape);
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_EQ(window->FocusControl(), window->FindControl("one"));
  QTest::keyClick(window.get(), Qt::Key_Tab);
  EXPECT_EQ(window->FocusControl(), window->FindControl("two"));
  EXPECT_TRUE(window->IsFocusVisible(window->FindControl("two")));
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  ASSERT_FALSE(window->keys.empty());
  EXPECT_EQ(window->keys.front(), Qt::Key_Escape);
}

TEST_F(EventsTest, EditIsARealTextField) {
  // With numberonly set, letters are dropped, so typing "a1b2" leaves "12". The plain field
  // reports one text change per typed character: six for "abc 12", space included.
  Open(R"(<VBox><Edit name="any" height="30"/><Edit name="number" height="30" numberonly="true"/></VBox>)");
  auto* any = window->Find<Edit>("any");
  auto* number = window->Find<Edit>("number");
  ASSERT_TRUE(any->Field() && number->Field());
  EXPECT_EQ(any->Field()->geometry(), QRect(0, 0, 400, 30));
  QTest::keyClicks(any->Field(), "abc 12");
  QTest::keyClicks(number->Field(), "a1b2");
  EXPECT_EQ(any->EditText(), QStringLiteral("abc 12"));
  EXPECT_EQ(number->EditText(), QStringLiteral("12"));
  int changes = 0;
  for (const Event& e : window->rootEvents) changes += e.type == EventType::kTextChange && e.sender == any;
  EXPECT_EQ(changes, 6);
}

// The first item's text comes from its textid and shows "CONFIRM". Clicking the combo opens its
// list as a QMenu child of the window. Triggering the second action selects index 1 and reports
// kSelect with index 1.
TEST_F(EventsTest, ComboListSelectsAnItem) {
  Open(R"(<VBox><Control height="40"/><Combo name="combo" height="30"><Item textid="STRING_CONFIRM"/>
      <Item text="Second"/></Combo></VBox>)");
  auto* combo = window->Find<Combo>("combo");
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->Text(), QStringLiteral("CONFIRM"));
  Click("combo");
  auto* list = window->findChild<QMenu*>();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->actions().size(), 2);
  list->actions()[1]->trigger();
  EXPECT_EQ(combo->CurrentIndex(), 1);
  EXPECT_EQ(combo->Text(), QStringLiteral("Second"));
  ASSERT_FALSE(window->rootEvents.empty());
  EXPECT_EQ(window->rootEvents.back().type, EventType::kSelect);
  EXPECT_EQ(window->rootEvents.back().index, 1);
}

TEST_F(EventsTest, ComboListWearsTheSkinsColours) {
  // Colours are written #AARRGGBB, so FF203040 is opaque rgb(0x20,0x30,0x40). The background is
  // sampled 2 px below the list's top. The hot colour is sampled 3 px inside the active second
  // entry's left edge, away from its text.
  Open(R"(<VBox><Combo name="combo" height="30" listbkcolor="#FF203040" listhotcolor="#FFC08020">
      <Item text="First"/><Item text="Second"/></Combo></VBox>)");
  Click("combo");
  auto* list = window->findChild<QMenu*>();
  ASSERT_TRUE(list);
  list->setActiveAction(list->actions()[1]);
  const QImage drawn = list->grab().toImage();
  EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2), QColor(0x20, 0x30, 0x40));
  const QRect second = list->actionGeometry(list->actions()[1]);
  EXPECT_EQ(drawn.pixelColor(second.left() + 3, second.center().y()), QColor(0xC0, 0x80, 0x20));
}

// Right to left, the open list's entries start at its right edge (the check mark of
// the current one first), as the rest of a right-to-left window does.
TEST_F(EventsTest, ComboListEntriesStartAtTheWindowsStartSide) {
  // Both directions run in one test. Open replaces the window each round, and the list is closed
  // at the end of each round.
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    Open(R"(<VBox><Combo name="combo" width="260" height="30" listbkcolor="#FF000000" listtextcolor="#FFFFFFFF">
        <Item text="First"/><Item text="Second"/></Combo></VBox>)");
    window->SetRightToLeft(rtl);
    Click("combo");
    auto* list = window->findChild<QMenu*>();
    ASSERT_TRUE(list);
    // Matching the combo's 260 width keeps the list wide enough that the two halves are far apart.
    list->setMinimumWidth(260);
    list->adjustSize();
    const QImage drawn = list->grab().toImage();
    for (int i = 0; i < 2; ++i) {
      const QRect entry = list->actionGeometry(list->actions()[i]);
      // On the black background, any pixel with lightness of 128 or more counts as drawn text. The
      // start values of width and -1 mean no lit pixel leaves last at -1, which trips the check.
      int first = drawn.width(), last = -1;
      for (int y = entry.top(); y <= entry.bottom(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          if (drawn.pixelColor(x, y).lightness() < 128) continue;
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
      ASSERT_GE(last, 0) << "entry " << i << " shows no text";
      // For a 260-wide list, right-to-left text must begin past x 130, and left-to-right text must
      // end before it.
      if (rtl) {
        EXPECT_GT(first, drawn.width() / 2) << "entry " << i;
      } else {
        EXPECT_LT(last, drawn.width() / 2) << "entry " << i;
      }
    }
    list->close();
  }
}

TEST_F(EventsTest, HotImageFadesIn) {
  // A 4x4 solid red PNG is built in memory and written into the skin, to serve as the buttons' hot
  // image.
  QImage red(4, 4, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  skin.Write("themes/default/test/hot.png", png.toStdString());
  Open(R"(<VBox><Control height="40"/><Button name="fade" height="40" bkcolor="#FF000000" fadehot="true"
      hotimage="hot.png"/><Button name="snap" height="40" bkcolor="#FF000000" hotimage="hot.png"/></VBox>)");
  auto redAt = [&](const char* name) {
    return window->RenderToImage(1.0).pixelColor(CenterOf(name)).red();
  };
  // Without fadehot the hot image shows at full red at once. The fading button starts under 64,
  // sits between the bounds after an 80 ms step, and reaches 255 once Animate stops returning true
  // in 16 ms steps.
  QTest::mouseMove(window.get(), CenterOf("snap"));
  EXPECT_EQ(redAt("snap"), 255);
  QTest::mouseMove(window.get(), CenterOf("fade"));
  EXPECT_LT(redAt("fade"), 64);
  window->FindControl("fade")->Animate(80);
  const int halfway = redAt("fade");
  EXPECT_GT(halfway, 64);
  EXPECT_LT(halfway, 255);
  while (window->FindControl("fade")->Animate(16)) {
  }
  EXPECT_EQ(redAt("fade"), 255);
}

TEST_F(EventsTest, CaptionBandDragsTheWindow) {
  Open(kNested);
  const QPoint before = window->pos();
  // The press at y 5 is in the top band. The move is built by hand so it carries the held left
  // button. The window must follow by the same offset of 30 by 20.
  QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(300, 5));
  QMouseEvent move(QEvent::MouseMove, QPointF(330, 25), window->mapToGlobal(QPointF(330, 25)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(window.get(), &move);
  QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(330, 25));
  EXPECT_EQ(window->pos(), before + QPoint(30, 20));
}

// Opening each owned window disables the owner, and it stays disabled until the last one closes.
// Closing the second returns the top-window role to the first, whose count becomes 2. The
// QPointers become null once Close and a drain have deleted the window.
TEST(WindowsTest, TopWindowNotificationAndOwnerDisabledWhileOpen) {
  SkinFolder skin;
  skin.WriteLayout("<VBox/>");
  QPointer<TestWindow> owner = new TestWindow();
  ASSERT_TRUE(owner->Create(nullptr, "owner"));
  EXPECT_EQ(owner->topWindowChanges, 1);
  QPointer<TestWindow> first = new TestWindow();
  QPointer<TestWindow> second = new TestWindow();
  ASSERT_TRUE(first->Create(owner, "first"));
  ASSERT_TRUE(second->Create(owner, "second"));
  EXPECT_FALSE(owner->isEnabled());
  second->Close();
  Drain();
  EXPECT_TRUE(second.isNull());
  EXPECT_FALSE(owner->isEnabled());  // the first still holds it
  EXPECT_EQ(first->topWindowChanges, 2);
  first->Close();
  Drain();
  EXPECT_TRUE(owner->isEnabled());
  EXPECT_EQ(owner->topWindowChanges, 2);
  EXPECT_FALSE(Window::IsOpen(first.data()));
  owner->Close();
  Drain();
}

}  // namespace
}  // namespace vht::kit::test
