/*
 * Button, Option and CheckBox behaviour. Button fires kClick when activated. Option keeps a
 * selected flag, and selecting one clears every other Option with the same group name found by
 * walking the window's control tree. Arrow keys move through a group's focusable members, and the
 * selected look comes from per-state colours and images that fall back to the normal slot and then
 * to the plain button look. CheckBox toggles that flag instead of setting it.
 */
#include "kit/button.h"

#include <algorithm>
#include <vector>

#include "kit/window.h"

namespace vht::kit {
namespace {

// Index s of each name is the array slot its attribute writes, and PaintStateLook reads those
// slots by int(State()), so the order must follow the ControlState values.
constexpr std::array<const char*, kStateCount> kStateNames = {"normal", "hot", "pushed", "disabled"};

}  // namespace

void Button::Activate() {
  // Fire goes through the window's dispatch when attached, otherwise straight to this control's
  // own handlers.
  if (IsEnabled()) Fire(EventType::kClick);
}

void Button::PaintText(QPainter& painter) {
  Label::PaintText(painter);
  // The ring is painted after the text so it lies on top.
  PaintFocusRing(painter);
}

bool Option::SetAttribute(std::string_view name, std::string_view value) {
  const std::string v(value);
  if (name == "group") {
    group_ = v;
  } else if (name == "selected") {
    // Set from markup without events. The group is only cleared if "group" was already applied and
    // a window is attached, so attribute order matters here.
    Selected(ParseBool(v), false);
  } else if (name == "selectedtextcolor") {
    selectedTextColor_ = ColorValue(v);
  } else {
    for (int s = 0; s < kStateCount; ++s) {
      // For example "selectedpushedcolor" matches at s == 2 and fills that colour slot.
      if (name == std::string("selected") + kStateNames[s] + "image") {
        selectedImages_[s] = ImageRef::Parse(v);
        return true;
      }
      if (name == std::string("selected") + kStateNames[s] + "color") {
        selectedColors_[s] = ColorValue(v);
        return true;
      }
    }
    return Button::SetAttribute(name, value);
  }
  return true;
}

void Option::Selected(bool selected, bool fireEvents) {
  // Returning on no change is what ends the recursion: clearing calls Selected(false) on others,
  // which never clears further and returns at once for already unselected options.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  NotifyAccessibility(QAccessible::StateChanged);
  if (selected && !group_.empty() && GetWindow()) {
    GetWindow()->Root()->ForEach([this, fireEvents](Control* c) {
      auto* other = dynamic_cast<Option*>(c);
      // Others are unselected with the same fireEvents, so their kUnselect events fire before this
      // option's kSelect.
      if (other && other != this && other->group_ == group_) other->Selected(false, fireEvents);
    });
  }
  if (fireEvents) Fire(selected ? EventType::kSelect : EventType::kUnselect);
}

void Option::Activate() {
  if (!IsEnabled()) return;
  // kSelect (if the state changed) fires before Button::Activate's kClick. An already selected
  // option stays selected.
  Selected(true);
  Button::Activate();
}

bool Option::OnArrowKey(bool forward) {
  Window* window = GetWindow();
  if (group_.empty() || !window) return false;
  std::vector<Option*> members;
  window->Root()->ForEach([this, &members](Control* c) {
    auto* other = dynamic_cast<Option*>(c);
    // This option is kept even if not focusable, so the find below always locates it; other
    // members must be focusable.
    if (other && other->group_ == group_ && (other == this || other->IsFocusable())) members.push_back(other);
  });
  if (members.size() < 2) return false;
  const auto at = std::find(members.begin(), members.end(), this) - members.begin();
  const auto size = static_cast<std::ptrdiff_t>(members.size());
  // Adding size - 1 steps back without a negative operand: with 3 members and at == 0, backward
  // gives (0 + 2) % 3 = 2, the last member.
  Option* next = members[static_cast<size_t>((at + (forward ? 1 : size - 1)) % size)];
  window->SetFocusControl(next, true);
  next->Activate();
  return true;
}

void Option::OnMouseUp(QPoint point, bool inside) {
  // Selects before the base fires kClick; an option never unselects itself on click.
  if (inside && IsEnabled()) Selected(true);
  Button::OnMouseUp(point, inside);
}

void Option::PaintStateLook(QPainter& painter) {
  if (!selected_) {
    Button::PaintStateLook(painter);
    return;
  }
  const int state = int(State());
  const int normal = int(ControlState::kNormal);
  // A state with no selected colour uses the normal selected colour. Unlike
  // Control::PaintStateLook, there is no hot fade here.
  const QColor& color = selectedColors_[state].isValid() ? selectedColors_[state] : selectedColors_[normal];
  const ImageRef& image =
      selectedImages_[state].IsEmpty() ? selectedImages_[normal] : selectedImages_[state];
  // With neither a selected colour nor a selected image, the option looks like an unselected one.
  if (!color.isValid() && image.IsEmpty()) {
    Button::PaintStateLook(painter);
    return;
  }
  PaintFill(painter, color);
  PaintImage(painter, image, Rect());
}

QColor Option::CurrentTextColor() const {
  // Only while enabled, so a disabled selected option keeps the button's disabled text colour.
  if (selected_ && selectedTextColor_.isValid() && IsEnabled()) return selectedTextColor_;
  return Button::CurrentTextColor();
}

void CheckBox::Activate() {
  if (!IsEnabled()) return;
  // Toggles through Selected, so if a group is set, checking still clears the other members.
  Selected(!IsSelected());
  Button::Activate();
}

void CheckBox::OnMouseUp(QPoint point, bool inside) {
  if (inside && IsEnabled()) Selected(!IsSelected());
  Button::OnMouseUp(point, inside);
}

}  // namespace vht::kit
