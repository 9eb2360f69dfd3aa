/*
 * Paints a Progress control's bar over the label's own look. SetValue clamps and stores the value.
 * Paint then fills the share of the width that the value gives, from the left edge, or from the
 * right edge in a right-to-left window.
 */
#include "kit/progress.h"

#include "kit/window.h"

namespace vht::kit {

bool Progress::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "min") {
    minimum_ = ParseInt(value);
  } else if (name == "max") {
    maximum_ = ParseInt(value, 100);
  } else if (name == "value") {
    SetValue(ParseInt(value));
  } else if (name == "forecolor") {
    foreColor_ = ColorValue(value);
  } else if (name == "foreimage") {
    foreImage_ = ImageRef::Parse(value);
  } else {
    return Label::SetAttribute(name, value);
  }
  return true;
}

void Progress::SetValue(int value) {
  // The std::max keeps the upper bound at or above the lower one; with min 10 and max 5, every
  // value becomes 10.
  value = std::clamp(value, minimum_, std::max(minimum_, maximum_));
  if (value == value_) return;
  value_ = value;
  Invalidate();
  NotifyAccessibility(QAccessible::ValueChanged);
}

void Progress::PaintStateLook(QPainter& painter) {
  Label::PaintStateLook(painter);
  const int range = maximum_ - minimum_;
  if (range <= 0 || value_ <= minimum_) return;
  const QRect& r = Rect();
  // For example, a 200 px control with range 0–100 and value 25 fills 50 px.
  const int width = r.width() * (value_ - minimum_) / range;
  QRect filled(r.left(), r.top(), width, r.height());
  if (GetWindow() && GetWindow()->IsRightToLeft()) filled.moveRight(r.right());
  painter.save();
  // The clip limits the colour and the image to the filled part.
  painter.setClipRect(filled, Qt::IntersectClip);
  PaintFill(painter, foreColor_);
  if (foreImage_.corner.isNull()) {
    // A plain image spans the whole control, so the fill uncovers it rather than squeezing it.
    PaintImage(painter, foreImage_, r);
  } else {
    // A nine-slice bar keeps its rounded ends at the front of the filled part; below
    // its corners' width it is drawn at that width and cut.
    const int minimum = foreImage_.corner.left() + foreImage_.corner.right();
    QRect bar = filled;
    if (bar.width() < minimum) {
      bar.setWidth(minimum);
      if (GetWindow() && GetWindow()->IsRightToLeft()) bar.moveRight(r.right());
    }
    PaintImage(painter, foreImage_, bar);
  }
  painter.restore();
}

}  // namespace vht::kit
