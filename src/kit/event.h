// Events of the control tree. A handler returns true when it handled the event, which
// stops the event from bubbling further up to the boxes around the sender and to the
// window root. UI thread only.
#pragma once

#include <QPoint>

#include <functional>

namespace vht::kit {

class Control;

enum class EventType {
  kClick,        // a button-like control was clicked (mouse released inside, Enter, Space)
  kSelect,       // an option was selected, or a list's selection changed
  kUnselect,     // an option of a group lost its selection
  kButtonDown,   // a mouse button went down on the control
  kMouseEnter,
  kMouseLeave,
  kTextChange,   // an edit's text changed
  kScroll,       // a list's scroll position changed (by the wheel, its scroll bar or code)
};

struct Event {
  EventType type;
  Control* sender = nullptr;
  QPoint point;       // window coordinates of mouse events
  int index = -1;     // selection index of list and combo events
};

using EventHandler = std::function<bool(const Event&)>;

}  // namespace vht::kit
