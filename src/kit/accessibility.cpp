/*
 * Bridges the kit's windowless control tree to Qt's accessibility layer. A factory installed once
 * wraps each kit Window in an AccessibleWindow, whose children are the window's exposed controls.
 * AccessibleTree makes one AccessibleControl per control on first request, registers it with Qt
 * and keeps its id until Forget or the destructor deletes it. Controls with no role are flattened
 * away and their exposed descendants are lifted to the nearest exposed ancestor; parent and child
 * lookups follow that same rule in both directions. Raised events go to Qt, or to a test sink when
 * one is set.
 */
#include "kit/accessibility.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>

#include "kit/box.h"
#include "kit/button.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/list_box.h"
#include "kit/progress.h"
#include "kit/window.h"

namespace vht::kit {
namespace {

// The roles a skin may give a control in "accessible_role".
QAccessible::Role RoleNamedInSkin(const std::string& name) {
  // An unknown name maps to NoRole, so a skin role missing from this table hides even a button and
  // lifts its children, as for a plain box.
  static const std::unordered_map<std::string, QAccessible::Role> roles = {
      {"none", QAccessible::NoRole},          {"page_tab", QAccessible::PageTab},
      {"button", QAccessible::PushButton},    {"label", QAccessible::StaticText},
      {"list", QAccessible::List},            {"list_item", QAccessible::ListItem},
      {"graphic", QAccessible::Graphic},
  };
  auto it = roles.find(name);
  return it == roles.end() ? QAccessible::NoRole : it->second;
}

void CollectExposed(Control* control, std::vector<Control*>* out) {
  // Only boxes are walked; any other control with no role ends the walk here, with nothing below
  // it exposed.
  auto* box = dynamic_cast<Box*>(control);
  if (!box) return;
  for (int i = 0; i < box->Count(); ++i) {
    Control* child = box->ItemAt(i);
    // An exposed child is taken whole and not entered; its own descendants appear under it through
    // its own ChildrenOf. Visibility is not checked, so hidden children stay.
    if (AccessibleRoleOf(*child) != QAccessible::NoRole) {
      out->push_back(child);
    } else {
      CollectExposed(child, out);
    }
  }
}

QString FirstLabelText(const Control& control) {
  QString text;
  const_cast<Control&>(control).ForEach([&text](Control* c) {
    auto* label = dynamic_cast<Label*>(c);
    // Only the first label still shown in the tree counts; once text is set, later labels are
    // ignored.
    if (text.isEmpty() && label && c->IsShownInTree()) text = label->Text();
  });
  return text;
}

// One control as assistive technology sees it. Made by the window's AccessibleTree and
// deleted through Qt's registry when the control leaves the tree.
class AccessibleControl : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface {
 public:
  // Holds raw pointers; the tree's Forget must delete this interface before the control goes,
  // since nothing here checks that the control is still alive.
  AccessibleControl(AccessibleTree* tree, Control* control) : tree_(tree), control_(control) {}

  // Always valid: a control's removal is handled by deleting its interface through the registry,
  // not by reporting it invalid.
  bool isValid() const override { return true; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return tree_->GetWindow()->windowHandle(); }

  // Qt passes screen coordinates; they are mapped into the window's space, which Control::Rect
  // uses, before the hit test.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint point = tree_->GetWindow()->mapFromGlobal(QPoint(x, y));
    Control* child = tree_->ChildAt(control_, point);
    return child ? tree_->InterfaceOf(child) : nullptr;
  }
  QAccessibleInterface* parent() const override { return tree_->ParentOf(control_); }
  QAccessibleInterface* child(int index) const override {
    // Children are recomputed on every call, so changed pages show up at once; each call walks the
    // subtree again.
    const std::vector<Control*> children = tree_->ChildrenOf(control_);
    return index >= 0 && index < int(children.size()) ? tree_->InterfaceOf(children[size_t(index)]) : nullptr;
  }
  int childCount() const override { return int(tree_->ChildrenOf(control_).size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<Control*> children = tree_->ChildrenOf(control_);
    for (size_t i = 0; i < children.size(); ++i) {
      // Comparing pointers works because InterfaceOf returns the same registered object on every
      // call for a given control.
      if (tree_->InterfaceOf(children[i]) == child) return int(i);
    }
    return -1;
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name) return AccessibleNameOf(*control_);
    // The tool tip serves as a description only when it differs from the name, so a control named
    // by its tool tip is not read twice.
    if (type == QAccessible::Description && control_->ToolTip() != AccessibleNameOf(*control_)) {
      return control_->ToolTip();
    }
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRect local = control_->Rect();
    // Rect is in window coordinates: the top-left corner is mapped to the screen and the size
    // kept.
    return QRect(tree_->GetWindow()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return AccessibleRoleOf(*control_); }
  QAccessible::State state() const override {
    QAccessible::State state;
    Window* window = tree_->GetWindow();
    // Counted invisible when the control is hidden in the tree or its whole window is hidden.
    state.invisible = !control_->IsShownInTree() || !window->isVisible();
    state.disabled = !control_->IsEnabled();
    state.focusable = control_->IsFocusable();
    // Reported focused only while the window is active, so the remembered focus control of an
    // inactive window is not announced.
    state.focused = window->FocusControl() == control_ && window->isActiveWindow();
    state.pressed = control_->IsPushed();
    if (auto* option = dynamic_cast<const Option*>(control_)) {
      state.checkable = true;
      state.checked = option->IsSelected();
    }
    if (auto* item = dynamic_cast<const ListContainerElement*>(control_)) {
      state.selectable = true;
      state.selected = item->IsSelected();
    }
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only controls that have actions get the action interface, and only progress bars get the
    // value interface; that keeps the static_casts in the value methods valid.
    if (type == QAccessible::ActionInterface && !actionNames().isEmpty()) {
      return static_cast<QAccessibleActionInterface*>(this);
    }
    if (type == QAccessible::ValueInterface && dynamic_cast<Progress*>(control_)) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return nullptr;
  }

  // Actions: what a click or the keyboard's Enter does.
  QStringList actionNames() const override {
    // Tested before the Button test, so a check box reports toggle and not press.
    if (dynamic_cast<const CheckBox*>(control_)) return {toggleAction()};
    if (dynamic_cast<const Button*>(control_) || dynamic_cast<const ListContainerElement*>(control_)) {
      return {pressAction()};
    }
    return {};
  }
  void doAction(const QString& name) override {
    // Unknown action names and disabled controls are ignored.
    if (!actionNames().contains(name) || !control_->IsEnabled()) return;
    // The screen reader's call returns first; what the press opens (a dialog, a list)
    // then runs from the event loop as a click's would.
    QPointer<Window> window = tree_->GetWindow();
    // The lambda copies the raw control pointer and a QPointer to the window; when it runs, it
    // acts only if the window still exists and the tree still knows the control, since either may
    // be gone by then.
    Control* control = control_;
    QMetaObject::invokeMethod(
        window.data(),
        [window, control] {
          if (window && window->Accessibility().Knows(control)) control->Activate();
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // Value: the progress bars'.
  QVariant currentValue() const override { return static_cast<Progress*>(control_)->Value(); }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return static_cast<Progress*>(control_)->Maximum(); }
  QVariant minimumValue() const override { return static_cast<Progress*>(control_)->Minimum(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  AccessibleTree* tree_;
  Control* control_;
};

// A kit window: the QWidget's own interface, with the control tree as its children.
class AccessibleWindow : public QAccessibleWidget {
 public:
  // A window with an owner is reported as a dialog, one without as a top-level window.
  explicit AccessibleWindow(Window* window)
      : QAccessibleWidget(window, window->Owner() ? QAccessible::Dialog : QAccessible::Window) {}

  // A null control makes ChildrenOf start at the window's root control.
  int childCount() const override { return int(Tree().ChildrenOf(nullptr).size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<Control*> children = Tree().ChildrenOf(nullptr);
    return index >= 0 && index < int(children.size()) ? Tree().InterfaceOf(children[size_t(index)]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<Control*> children = Tree().ChildrenOf(nullptr);
    for (size_t i = 0; i < children.size(); ++i) {
      if (Tree().InterfaceOf(children[i]) == child) return int(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    Control* child = Tree().ChildAt(nullptr, Host()->mapFromGlobal(QPoint(x, y)));
    return child ? Tree().InterfaceOf(child) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    Control* focus = Host()->FocusControl();
    // With no focused control, Qt's own focus answer for the widget is used.
    return focus ? Tree().InterfaceOf(focus) : QAccessibleWidget::focusChild();
  }

 private:
  // The static_cast holds because the factory builds this class only for objects that pass
  // dynamic_cast to Window.
  Window* Host() const { return static_cast<Window*>(widget()); }
  AccessibleTree& Tree() const { return Host()->Accessibility(); }
};

QAccessibleInterface* MakeWindowInterface(const QString&, QObject* object) {
  auto* window = dynamic_cast<Window*>(object);
  // Returning null for every other object leaves it to Qt's other factories and defaults.
  return window ? new AccessibleWindow(window) : nullptr;
}

AccessibleEventSink& EventSink() {
  // Null means raised events go to Qt's accessibility layer.
  static AccessibleEventSink sink = nullptr;
  return sink;
}

void Raise(QAccessibleEvent* event) {
  if (EventSink()) {
    EventSink()(event);
  } else {
    QAccessible::updateAccessibility(event);
  }
}

// Which states a change may have touched; the bridge reports each with its new value.
QAccessible::State ChangeableStates() {
  QAccessible::State states;
  // These four flags go with every StateChanged event, whatever actually changed; states outside
  // the set, such as focused or pressed, are not announced this way.
  states.checked = states.selected = states.disabled = states.invisible = true;
  return states;
}

}  // namespace

QAccessible::Role AccessibleRoleOf(const Control& control) {
  // A skin role is decided before any type test, and an unknown name yields NoRole.
  if (!control.AccessibleRole().empty()) return RoleNamedInSkin(control.AccessibleRole());
  // The first matching cast wins, so a control that matches several of these types takes the
  // earliest role listed.
  if (dynamic_cast<const Edit*>(&control)) return QAccessible::EditableText;
  if (dynamic_cast<const Combo*>(&control)) return QAccessible::ComboBox;
  if (dynamic_cast<const CheckBox*>(&control)) return QAccessible::CheckBox;
  if (dynamic_cast<const Option*>(&control)) return QAccessible::RadioButton;
  if (dynamic_cast<const Button*>(&control)) return QAccessible::PushButton;
  if (dynamic_cast<const Progress*>(&control)) return QAccessible::ProgressBar;
  if (dynamic_cast<const Label*>(&control)) return QAccessible::StaticText;
  if (dynamic_cast<const ListBox*>(&control)) return QAccessible::List;
  if (dynamic_cast<const ListContainerElement*>(&control)) return QAccessible::ListItem;
  return QAccessible::NoRole;
}

QString AccessibleNameOf(const Control& control) {
  // An empty label text falls through to the tool tip and the skin name.
  if (auto* label = dynamic_cast<const Label*>(&control); label && !label->Text().isEmpty()) {
    return label->Text();
  }
  if (!control.ToolTip().isEmpty()) return control.ToolTip();
  if (QString name = control.AccessibleName(); !name.isEmpty()) return name;
  // A list item with no name of its own is read by the first label shown inside it.
  if (dynamic_cast<const ListContainerElement*>(&control)) return FirstLabelText(control);
  return {};
}

void SetAccessibleEventSink(AccessibleEventSink sink) { EventSink() = sink; }

void InstallAccessibleWindows() {
  // The static initializer runs the installation once per process, however often this is called.
  static const bool installed = [] {
    QAccessible::installFactory(MakeWindowInterface);
    return true;
  }();
  (void)installed;
}

AccessibleTree::~AccessibleTree() {
  // Deletes every interface still registered when the tree goes, so Qt keeps none that points at
  // the window's controls.
  for (const auto& [control, id] : ids_) QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* AccessibleTree::InterfaceOf(Control* control) {
  // The name is set on each lookup, so a changed label or tool tip is picked up; no entry in ids_
  // is made for the edit.
  if (auto* edit = dynamic_cast<Edit*>(control); edit && edit->Field()) {
    // The field is a real line edit with Qt's own interface; it takes the edit's name.
    edit->Field()->setAccessibleName(AccessibleNameOf(*edit));
    return QAccessible::queryAccessibleInterface(edit->Field());
  }
  auto it = ids_.find(control);
  // A repeat lookup returns the registered interface, so the identity checks in indexOfChild hold.
  if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
  auto* created = new AccessibleControl(this, control);
  // Registering hands the object to Qt's registry; only deleteAccessibleInterface, in Forget or
  // the destructor, removes it.
  ids_[control] = QAccessible::registerAccessibleInterface(created);
  return created;
}

QAccessibleInterface* AccessibleTree::ParentOf(Control* control) {
  // Role-less ancestors are skipped, the mirror of ChildrenOf lifting children past them; with no
  // exposed ancestor the parent is the window's interface.
  for (Control* c = control->Parent(); c; c = c->Parent()) {
    if (AccessibleRoleOf(*c) != QAccessible::NoRole) return InterfaceOf(c);
  }
  return QAccessible::queryAccessibleInterface(window_);
}

std::vector<Control*> AccessibleTree::ChildrenOf(Control* control) const {
  std::vector<Control*> children;
  CollectExposed(control ? control : window_->Root(), &children);
  return children;
}

Control* AccessibleTree::ChildAt(Control* control, QPoint point) const {
  for (Control* child : ChildrenOf(control)) {
    // Hidden children are skipped here although ChildrenOf keeps them. The first child in reading
    // order that holds the point wins, and the search does not go deeper.
    if (child->IsShownInTree() && child->Rect().contains(point)) return child;
  }
  return nullptr;
}

void AccessibleTree::Notify(Control* control, QAccessible::Event event) {
  QAccessibleInterface* iface = InterfaceOf(control);
  // An edit's field may have no interface from Qt; then no event is raised.
  if (!iface) return;
  // A ValueChanged for anything other than a progress bar raises nothing.
  if (event == QAccessible::ValueChanged) {
    if (auto* progress = dynamic_cast<Progress*>(control)) {
      QAccessibleValueChangeEvent change(iface, progress->Value());
      Raise(&change);
    }
    return;
  }
  if (event == QAccessible::StateChanged) {
    QAccessibleStateChangeEvent change(iface, ChangeableStates());
    Raise(&change);
    return;
  }
  QAccessibleEvent plain(iface, event);
  Raise(&plain);
}

void AccessibleTree::Forget(Control* control) {
  auto it = ids_.find(control);
  // Forgetting a control that never got an interface does nothing.
  if (it == ids_.end()) return;
  QAccessible::deleteAccessibleInterface(it->second);
  ids_.erase(it);
}

}  // namespace vht::kit
