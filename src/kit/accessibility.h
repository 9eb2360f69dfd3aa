// Accessibility exposes a window's windowless controls to Qt's accessibility layer, and
// through it to screen readers (AT-SPI on Linux): the window's interface lists the
// controls as virtual children, each with a role, a name, states, a value (progress
// bars) and actions (press, toggle). Interfaces are built only when assistive
// technology asks for them, so a window costs nothing extra while none listens. Each
// window owns one AccessibleTree; UI thread only.
#pragma once

#include <QAccessible>

#include <unordered_map>
#include <vector>

class QAccessibleInterface;

namespace vht::kit {

class Control;
class Window;

// The interfaces of one window's controls, made on demand and kept until the control
// or the window goes.
class AccessibleTree {
 public:
  explicit AccessibleTree(Window* window) : window_(window) {}
  ~AccessibleTree();
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  // The interface of `control` (an edit's is its field's); made on first use.
  QAccessibleInterface* InterfaceOf(Control* control);
  // The interface of the nearest exposed control holding `control`, else the window's.
  QAccessibleInterface* ParentOf(Control* control);
  // The controls shown to assistive technology directly below `control` (the window's
  // root for the window itself), in reading order: plain boxes and decorations are
  // skipped and their children taken up; hidden controls stay, marked invisible, so
  // that the tree keeps its shape while pages change.
  std::vector<Control*> ChildrenOf(Control* control) const;
  // The exposed control at a point in window coordinates below `control`.
  Control* ChildAt(Control* control, QPoint point) const;
  // Whether assistive technology listens: Qt's bridge is on, or someone has read the
  // tree already. Changes raise events only then.
  bool IsListening() const { return QAccessible::isActive() || !ids_.empty(); }
  // Raises `event` for `control` (a value change carries the progress value).
  void Notify(Control* control, QAccessible::Event event);
  // The control is leaving the tree: its interface goes with it.
  void Forget(Control* control);
  // Whether `control` still has a live interface (actions queued by a screen reader
  // run only then).
  bool Knows(const Control* control) const { return ids_.count(control) != 0; }
  Window* GetWindow() const { return window_; }

 private:
  Window* window_;
  std::unordered_map<const Control*, QAccessible::Id> ids_;
};

// The role a control plays for assistive technology; QAccessible::NoRole for boxes and
// decorations that are skipped.
QAccessible::Role AccessibleRoleOf(const Control& control);
// What a screen reader says for the control: its text, else its tool tip, else the
// name given in the skin, else (for a list item) the text of its first label.
QString AccessibleNameOf(const Control& control);

// Makes Qt build the window interfaces above for every kit window; once per process.
void InstallAccessibleWindows();

// Where raised events go: Qt's accessibility layer (null), or a catcher of a test (Qt
// drops events while no bridge is on, as on the offscreen platform). UI thread.
using AccessibleEventSink = void (*)(QAccessibleEvent* event);
void SetAccessibleEventSink(AccessibleEventSink sink);

}  // namespace vht::kit
