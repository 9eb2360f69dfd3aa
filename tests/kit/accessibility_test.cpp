// What assistive technology and the keyboard get from a window of windowless controls:
// the tree under the window's accessibility interface (roles, names, states, values),
// the actions a screen reader presses, the events raised while someone listens and
// none while nobody does, and the focus keys (Tab order, arrows in option groups and
// lists, mirrored right to left, the focus ring drawn).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

#include <map>
#include <string>
#include <vector>

#include "kit/button.h"
#include "kit/edit.h"
#include "kit/kit_fixture.h"
#include "kit/label.h"
#include "kit/list_box.h"
#include "kit/progress.h"

namespace vht::kit::test {
namespace {

// The layout every test reads. Plain boxes and the colour-only Control get no node, so the
// window's direct children are the 12 controls: four buttons, the check box and three options,
// then the progress bar, label, edit and list box (4 + 4 + 1 + 1 + 1 + 1). "off" is disabled and
// "hidden" is invisible, which the state and Tab tests rely on.
constexpr const char* kPanel = R"(<VBox>
  <HBox height="40">
    <Button name="play" width="80" text="Play"/>
    <Button name="shut" width="30" accessible_name="STRING_NOTICE"/>
    <Button name="tipped" width="30" tooltiptext="Settings"/>
    <Button name="off" width="60" text="Off" enabled="false"/>
    <Control width="30" bkcolor="#FF000000"/>
  </HBox>
  <HBox height="30">
    <CheckBox name="auto" width="80" text="Auto" selected="true"/>
    <Option name="a" width="40" text="A" group="g" selected="true"/>
    <Option name="b" width="40" text="B" group="g"/>
    <Option name="c" width="40" text="C" group="g"/>
  </HBox>
  <Progress name="bar" height="20" value="30"/>
  <Label name="hidden" height="20" text="Later" visible="false"/>
  <Edit name="field" height="24" accessible_name="STRING_CONFIRM"/>
  <ListBox name="list" height="80">
    <ListContainerElement name="one" height="20" accessible_role="page_tab"><Label text="First"/></ListContainerElement>
    <ListContainerElement name="two" height="20"><Label text="Second"/></ListContainerElement>
  </ListBox>
</VBox>)";

// Events raised while the test listens.
std::vector<std::pair<QAccessible::Event, QVariant>>& Raised() {
  // A function-local static, because Record is handed over as a plain function and cannot capture.
  // TearDown clears it so no event carries over into the next test.
  static std::vector<std::pair<QAccessible::Event, QVariant>> events;
  return events;
}

// Only ValueChanged events carry a value worth keeping. Every other type is stored with a null
// QVariant, so callers check only which types were raised.
void Record(QAccessibleEvent* event) {
  QVariant value;
  if (event->type() == QAccessible::ValueChanged) value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
  Raised().emplace_back(event->type(), value);
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture owns the window through the unique_ptr. Drain after show lets queued work run,
    // so each test starts from a settled window.
    window.reset(CreateTestWindow(skin, kPanel));
    ASSERT_TRUE(window);
    window->show();
    Drain();
  }
  void TearDown() override {
    // The sink is reset before the list is cleared. Each test therefore starts with no sink set
    // and nothing recorded.
    SetAccessibleEventSink(nullptr);
    Raised().clear();
  }

  QAccessibleInterface* Root() { return QAccessible::queryAccessibleInterface(window.get()); }
  // Every interface below the window, breadth first (a list item before the label in
  // it that gives it its name).
  std::vector<QAccessibleInterface*> Nodes() {
    // A breadth-first walk over a growing vector, read by index so push_back may reallocate
    // safely. Each child is checked against its parent's indexOfChild and parent(). The root
    // itself is not in the result.
    std::vector<QAccessibleInterface*> found;
    std::vector<QAccessibleInterface*> open = {Root()};
    for (size_t next = 0; next < open.size(); ++next) {
      QAccessibleInterface* node = open[next];
      for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        EXPECT_EQ(node->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), node) << child->text(QAccessible::Name).toStdString();
        found.push_back(child);
        open.push_back(child);
      }
    }
    return found;
  }
  // The first interface of each name.
  std::map<QString, QAccessibleInterface*> ByName() {
    std::map<QString, QAccessibleInterface*> found;
    // emplace keeps the first node of each name. Because the walk is breadth first, the list item
    // "First" wins over the label inside it that lends it that name.
    for (QAccessibleInterface* node : Nodes()) found.emplace(node->text(QAccessible::Name), node);
    return found;
  }
  QAccessibleInterface* FirstOfRole(QAccessible::Role role) {
    for (QAccessibleInterface* node : Nodes()) {
      if (node->role() == role) return node;
    }
    // nullptr when no node has the role; callers assert on it.
    return nullptr;
  }

  SkinFolder skin;
  std::unique_ptr<TestWindow> window;
};

struct NodeCase {
  const char* name;  // what a screen reader says
  QAccessible::Role role;
};

TEST_F(AccessibilityTest, TheTreeNamesEachControlWithItsRole) {
  const std::vector<NodeCase> cases = {
      {"Play", QAccessible::PushButton},     {"Warning", QAccessible::PushButton},
      {"Settings", QAccessible::PushButton}, {"Off", QAccessible::PushButton},
      {"Auto", QAccessible::CheckBox},       {"A", QAccessible::RadioButton},
      {"C", QAccessible::RadioButton},       {"Later", QAccessible::StaticText},
      {"CONFIRM", QAccessible::EditableText}, {"First", QAccessible::PageTab},
      {"Second", QAccessible::ListItem},
  };
  ASSERT_EQ(Root()->role(), QAccessible::Window);
  std::map<QString, QAccessibleInterface*> nodes = ByName();
  for (const NodeCase& c : cases) {
    // ASSERT rather than EXPECT, because nodes[c.name] on a missing name would insert a null
    // pointer and the next line would dereference it.
    ASSERT_TRUE(nodes.count(c.name)) << c.name;
    EXPECT_EQ(nodes[c.name]->role(), c.role) << c.name;
  }
  // Plain boxes and the decoration are not nodes; the list holds its two items.
  QAccessibleInterface* list = nodes["First"]->parent();
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->childCount(), 2);
  // 12 means the HBoxes are flattened and the decoration is skipped.
  EXPECT_EQ(Root()->childCount(), 4 + 4 + 1 + 1 + 1 + 1);
  // The edit is the real field, reachable from the window.
  auto* field = qobject_cast<QLineEdit*>(nodes["CONFIRM"]->object());
  ASSERT_NE(field, nullptr);
  window->Find<Edit>("field")->SetEditText("D:/Games");
  // The Value text is read from the line edit each time, so it follows SetEditText with no new
  // lookup.
  EXPECT_EQ(nodes["CONFIRM"]->text(QAccessible::Value), "D:/Games");
  // Places are on the screen, inside the window.
  EXPECT_TRUE(Root()->rect().contains(nodes["Play"]->rect()));
  EXPECT_EQ(Root()->childAt(nodes["Play"]->rect().center().x(), nodes["Play"]->rect().center().y()),
            nodes["Play"]);
}

TEST_F(AccessibilityTest, StatesFollowTheControls) {
  std::map<QString, QAccessibleInterface*> nodes = ByName();
  // States are read from the controls on each call. Interfaces fetched before a change report the
  // state after it, as the later checks show.
  EXPECT_TRUE(nodes["Auto"]->state().checked);
  EXPECT_TRUE(nodes["A"]->state().checked);
  EXPECT_FALSE(nodes["B"]->state().checked);
  EXPECT_TRUE(nodes["Off"]->state().disabled);
  EXPECT_FALSE(nodes["Play"]->state().disabled);
  EXPECT_TRUE(nodes["Later"]->state().invisible);
  EXPECT_FALSE(nodes["Play"]->state().invisible);
  window->Find<Option>("b")->Selected(true);
  EXPECT_TRUE(nodes["B"]->state().checked);
  EXPECT_FALSE(nodes["A"]->state().checked);
  window->Find<ListBox>("list")->SelectItem(1);
  EXPECT_TRUE(nodes["Second"]->state().selected);
  window->FindControl("hidden")->SetVisible(true);
  EXPECT_FALSE(nodes["Later"]->state().invisible);
}

TEST_F(AccessibilityTest, TheProgressBarTellsItsValue) {
  QAccessibleInterface* bar = FirstOfRole(QAccessible::ProgressBar);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->valueInterface(), nullptr);
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 30);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
  window->Find<Progress>("bar")->SetValue(64);
  EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 64);
}

TEST_F(AccessibilityTest, ActionsDoWhatAClickDoes) {
  int plays = 0;
  window->FindControl("play")->AttachClick([&](const Event&) { ++plays; return true; });
  int offs = 0;
  window->FindControl("off")->AttachClick([&](const Event&) { ++offs; return true; });
  std::map<QString, QAccessibleInterface*> nodes = ByName();
  ASSERT_NE(nodes["Play"]->actionInterface(), nullptr);
  EXPECT_EQ(nodes["Play"]->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  nodes["Play"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  nodes["Off"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  nodes["Auto"]->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  nodes["C"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  nodes["Second"]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(plays, 0) << "the screen reader's call returns before the press runs";
  Drain();
  EXPECT_EQ(plays, 1);
  // The press on the disabled "off" never runs, even after Drain.
  EXPECT_EQ(offs, 0);
  // "auto" started selected, so one toggle action leaves it unselected.
  EXPECT_FALSE(window->Find<CheckBox>("auto")->IsSelected());
  EXPECT_TRUE(window->Find<Option>("c")->IsSelected());
  EXPECT_EQ(window->Find<ListBox>("list")->CurrentSelection(), 1);
  // A static label offers no action interface at all, not one with an empty action list.
  EXPECT_EQ(nodes["Later"]->actionInterface(), nullptr);
}

TEST_F(AccessibilityTest, ChangesAreRaisedOnlyWhileSomeoneListens) {
  // Nobody listens: changes build no interfaces and raise nothing.
  SetAccessibleEventSink(Record);
  // The sink is set, but no interface exists yet because nothing queried the tree. The Knows
  // checks prove that the changes built none, and so nothing is raised.
  window->Find<Progress>("bar")->SetValue(40);
  window->Find<Label>("hidden")->SetText("Soon");
  EXPECT_FALSE(window->Accessibility().Knows(window->FindControl("bar")));
  EXPECT_FALSE(window->Accessibility().Knows(window->FindControl("hidden")));
  EXPECT_TRUE(Raised().empty());

  // A screen reader reads the tree, then listens.
  ByName();
  SetAccessibleEventSink(Record);
  window->Find<Progress>("bar")->SetValue(55);
  window->Find<Label>("hidden")->SetText("Now");
  window->Find<Option>("b")->Selected(true);
  QTest::keyClick(window.get(), Qt::Key_Tab);
  std::map<QAccessible::Event, QVariant> seen;
  // Later events of a type overwrite earlier ones, so the value kept is the last one raised. For
  // the bar that is 55. NameChanged comes from the label's text, StateChanged from the option, and
  // Focus from the Tab.
  for (const auto& [type, value] : Raised()) seen[type] = value;
  ASSERT_TRUE(seen.count(QAccessible::ValueChanged));
  EXPECT_EQ(seen[QAccessible::ValueChanged].toInt(), 55);
  EXPECT_TRUE(seen.count(QAccessible::NameChanged));
  EXPECT_TRUE(seen.count(QAccessible::StateChanged));
  EXPECT_TRUE(seen.count(QAccessible::Focus));
}

TEST_F(AccessibilityTest, TheInterfaceGoesWithItsControl) {
  QAccessibleInterface* second = ByName()["Second"];
  QAccessibleInterface* listNode = second->parent();
  // The id is taken before removal. Afterwards, looking it up must give nullptr, so the interface
  // is gone, not left dangling.
  const QAccessible::Id id = QAccessible::uniqueId(second);
  auto* list = window->Find<ListBox>("list");
  list->RemoveAt(1);
  Drain();
  EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
  // The parent node counts live children: 2 before the removal, 1 after.
  EXPECT_EQ(listNode->childCount(), 1);
}

// The focus keys.
TEST_F(AccessibilityTest, TabWalksTheFocusableControlsInReadingOrder) {
  std::vector<std::string> order;
  // Ten presses for the ten focusable controls. A press that leaves no focus records "-" and
  // breaks the match.
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(window.get(), Qt::Key_Tab);
    order.push_back(window->FocusControl() ? window->FocusControl()->Name() : "-");
  }
  // "off" is disabled, "hidden" a label; the list items come after the field.
  const std::vector<std::string> expected = {"play", "shut", "tipped", "auto", "a", "b", "c", "field", "one", "two"};
  EXPECT_EQ(order, expected);
  // From "two", Shift+Tab steps back to "one".
  QTest::keyClick(window.get(), Qt::Key_Backtab);
  EXPECT_EQ(window->FocusControl()->Name(), "one");
  // Tab typed into the field itself goes on in the same order.
  window->SetFocusControl(window->FindControl("field"), true);
  // The key goes to the line edit itself, which must pass Tab on to the window's order rather than
  // keep it.
  QTest::keyClick(window->Find<Edit>("field")->Field(), Qt::Key_Tab);
  EXPECT_EQ(window->FocusControl()->Name(), "one");
}

struct ArrowCase {
  const char* what;
  bool rightToLeft;
  Qt::Key key;
  // Also the name of the option that must end up selected and focused.
  const char* selected;  // after the key, from "b"
};

class OptionArrowTest : public AccessibilityTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(OptionArrowTest, ArrowsMoveWithinTheGroup) {
  const ArrowCase& c = GetParam();
  window->SetRightToLeft(c.rightToLeft);
  auto* b = window->Find<Option>("b");
  b->Selected(true);
  window->SetFocusControl(b, true);
  int selects = 0;
  // The handler sits only on the target option, and the test expects exactly one kSelect for a
  // single key.
  window->FindControl(c.selected)->AttachEvent(EventType::kSelect, [&](const Event&) { ++selects; return true; });
  QTest::keyClick(window.get(), c.key);
  EXPECT_TRUE(window->Find<Option>(c.selected)->IsSelected());
  EXPECT_EQ(window->FocusControl(), window->FindControl(c.selected));
  EXPECT_EQ(selects, 1);
}

// Up and Down act like Left and Right. Right to left swaps Left and Right, so from "b" Right
// reaches "a".
INSTANTIATE_TEST_SUITE_P(Table, OptionArrowTest,
                         ::testing::Values(ArrowCase{"right", false, Qt::Key_Right, "c"},
                                           ArrowCase{"left", false, Qt::Key_Left, "a"},
                                           ArrowCase{"down", false, Qt::Key_Down, "c"},
                                           ArrowCase{"up", false, Qt::Key_Up, "a"},
                                           ArrowCase{"right_to_left_right", true, Qt::Key_Right, "a"},
                                           ArrowCase{"right_to_left_left", true, Qt::Key_Left, "c"}),
                         [](const ::testing::TestParamInfo<ArrowCase>& info) { return info.param.what; });

TEST_F(AccessibilityTest, ArrowsAndEnterChooseListItems) {
  auto* list = window->Find<ListBox>("list");
  window->SetFocusControl(window->FindControl("one"), true);
  // Return on the focused first item selects index 0.
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(list->CurrentSelection(), 0);
  QTest::keyClick(window.get(), Qt::Key_Down);
  EXPECT_EQ(list->CurrentSelection(), 1);
  EXPECT_EQ(window->FocusControl(), window->FindControl("two"));
  // The end of the list stays put.
  QTest::keyClick(window.get(), Qt::Key_Down);
  EXPECT_EQ(list->CurrentSelection(), 1);
  QTest::keyClick(window.get(), Qt::Key_Up);
  EXPECT_EQ(list->CurrentSelection(), 0);
}

TEST_F(AccessibilityTest, TheFocusRingIsDrawnAroundTheFocus) {
  for (const char* name : {"auto", "two"}) {
    // Focus is cleared first, so "before" is drawn without a ring anywhere.
    window->SetFocusControl(nullptr);
    const QImage before = window->RenderToImage(1.0);
    window->SetFocusControl(window->FindControl(name), true);
    const QImage after = window->RenderToImage(1.0);
    const QRect rect = window->FindControl(name)->Rect();
    int changed = 0;
    // Compares one pixel row just inside the control's top edge. For "auto", 80 wide, more than 40
    // of its pixels must change.
    for (int x = rect.left(); x <= rect.right(); ++x) changed += before.pixel(x, rect.top() + 1) != after.pixel(x, rect.top() + 1);
    EXPECT_GT(changed, rect.width() / 2) << name;
  }
}

}  // namespace
}  // namespace vht::kit::test
