/*
 * Lays out and scrolls a list's items and tracks which one is selected. An item's click, Enter or
 * Space goes through ListContainerElement::OnMouseUp to ListBox::SelectItem, and arrow keys walk
 * to the neighbouring focusable item. Scrolling keeps two positions: target_ is where a scroll
 * ends, and offset_ is where the items are drawn now. ScrollBy moves target_, and then either
 * SetOffset jumps there or Animate steps offset_ towards it frame by frame. Arrange clamps both
 * positions and places the items shifted by offset_. The scroll bar's rectangles are computed
 * again from these positions on every paint and every press.
 */
#include "kit/list_box.h"

#include <cmath>

#include "kit/window.h"

namespace vht::kit {

// Names not handled here go to Box; true means the name was taken.
bool ListContainerElement::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedcolor") {
    selectedColor_ = ColorValue(value);
  } else if (name == "selectedimage") {
    selectedImage_ = ImageRef::Parse(value);
  } else {
    return Box::SetAttribute(name, value);
  }
  return true;
}

void ListContainerElement::SetSelected(bool selected) {
  // An unchanged state costs no repaint and no accessibility event.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  NotifyAccessibility(QAccessible::StateChanged);
}

// A keyboard choice reuses the click path: a release at the centre, counted as inside, selects the
// item and then reaches Box's own handling.
void ListContainerElement::Activate() { OnMouseUp(Rect().center(), true); }

bool ListContainerElement::OnArrowKey(bool forward) {
  auto* list = dynamic_cast<ListBox*>(Parent());
  if (!list) return false;
  // Walks outwards from the neighbour, skipping items that cannot take focus. For example, from
  // index 2 going forward with item 3 disabled, item 4 gets focus and is activated. The result is
  // false at either end, and when the parent is not a ListBox.
  for (int i = list->IndexOf(this) + (forward ? 1 : -1); i >= 0 && i < list->Count(); i += forward ? 1 : -1) {
    Control* item = list->ItemAt(i);
    if (!item->IsFocusable()) continue;
    if (Window* window = GetWindow()) window->SetFocusControl(item, true);
    item->Activate();
    return true;
  }
  return false;
}

void ListContainerElement::OnMouseUp(QPoint point, bool inside) {
  if (inside && IsEnabled()) {
    // Selection happens only for an enabled item released inside, and before Box's handling.
    if (auto* list = dynamic_cast<ListBox*>(Parent())) list->SelectItem(list->IndexOf(this));
  }
  Box::OnMouseUp(point, inside);
}

void ListContainerElement::PaintStateLook(QPainter& painter) {
  // The selected look replaces the state look only when a selected colour or image is given;
  // otherwise a selected item looks like any other. The focus ring is drawn over either look.
  if (selected_ && (selectedColor_.isValid() || !selectedImage_.IsEmpty())) {
    PaintFill(painter, selectedColor_);
    PaintImage(painter, selectedImage_, Rect());
  } else {
    Box::PaintStateLook(painter);
  }
  PaintFocusRing(painter);
}

bool ListBox::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "layout" || name == "direction") {
    // Any value other than "horizontal" makes the list vertical.
    SetHorizontal(value == "horizontal");
  } else if (name == "vertical") {
    SetHorizontal(!ParseBool(value));
  } else if (name == "scrollstep") {
    scrollStep_ = ParseInt(value, scrollStep_);
  } else if (name == "hscrollunit") {
    hScrollUnit_ = std::max(0, ParseInt(value, hScrollUnit_));
  } else if (name == "wheelscroll") {
    wheelScroll_ = ParseBool(value);
  } else if (name == "scrollbar") {
    scrollBar_ = ParseBool(value);
  } else if (name == "scrollbarwidth") {
    scrollBarWidth_ = std::max(1, ParseInt(value, scrollBarWidth_));
  } else if (name == "scrolltrackimage") {
    scrollTrack_ = ImageRef::Parse(value);
  } else if (name == "scrollthumbimage") {
    scrollThumb_ = ImageRef::Parse(value);
  } else {
    return LinearBox::SetAttribute(name, value);
  }
  return true;
}

bool ListBox::SelectItem(int index, bool fireEvent) {
  // -1 is accepted and clears the selection. An index out of range returns false and leaves the
  // selection as it was; the current index returns true without an event.
  if (index < -1 || index >= Count()) return false;
  if (index == selection_) return true;
  if (auto* old = dynamic_cast<ListContainerElement*>(ItemAt(selection_))) old->SetSelected(false);
  selection_ = index;
  if (auto* now = dynamic_cast<ListContainerElement*>(ItemAt(index))) now->SetSelected(true);
  // The event fires after both items show their new state.
  if (fireEvent) Fire(EventType::kSelect, {}, index);
  return true;
}

int ListBox::MaxScrollOffset() const {
  const QRect content = ContentRect();
  // Content length beyond the view. For example, 900 px of items in a 300 px view give 600;
  // content shorter than the view gives 0.
  return std::max(0, ContentExtent() - (IsHorizontal() ? content.width() : content.height()));
}

void ListBox::ScrollBy(int pixels, bool animated) {
  // Only the target moves here; with animation, offset_ follows it in Animate.
  target_ = std::clamp(target_ + pixels, 0, MaxScrollOffset());
  if (animated) {
    StartAnimation();
    return;
  }
  SetOffset(target_);
}

void ListBox::SetOffset(int offset) {
  // Items take their positions from offset_ during Arrange, so a change needs a new layout.
  // kScroll fires on each changed step, animation steps included.
  if (offset == offset_) return;
  offset_ = offset;
  NeedLayout();
  Fire(EventType::kScroll);
}

void ListBox::Arrange(const QRect& rect) {
  Control::Arrange(rect);
  ArrangeLine(ContentRect(), 0);
  // Clamp against the content measured at offset 0, then place the items for real.
  target_ = std::clamp(target_, 0, MaxScrollOffset());
  offset_ = std::clamp(offset_, 0, MaxScrollOffset());
  // The first pass already placed the items at offset 0, so a second pass is needed only for a
  // non-zero offset.
  if (offset_ != 0) ArrangeLine(ContentRect(), -offset_);
  ArrangeFloats(ContentRect());
}

Control* ListBox::FindAt(QPoint point) {
  if (!IsVisible() || !Rect().contains(point)) return nullptr;
  // A press on the track goes to the list rather than to the item under it, so OnMouseDown can
  // start a thumb drag.
  if (ScrollBar().track.contains(point)) return this;
  return LinearBox::FindAt(point);
}

bool ListBox::OnWheel(int delta) {
  if (!wheelScroll_ || MaxScrollOffset() == 0) return false;
  // 120 units make one wheel notch. With scrollStep_ 60, a delta of 120 scrolls by −60, towards
  // the start.
  ScrollBy(-delta * scrollStep_ / 120, false);
  return true;
}

bool ListBox::Animate(int elapsedMs) {
  if (offset_ == target_) return false;
  // Eases towards the target: a fixed share of the distance per 16 ms, at least 1 px.
  const double share = 1.0 - std::pow(0.75, elapsedMs / 16.0);
  const int distance = target_ - offset_;
  // For example, with 16 ms elapsed the share is 0.25, so 200 px away gives a 50 px step. With 32
  // ms the share is 0.4375, giving a step of 88.
  int step = static_cast<int>(std::lround(distance * share));
  if (step == 0) step = distance > 0 ? 1 : -1;
  SetOffset(offset_ + step);
  // True while the animation must keep running.
  return offset_ != target_;
}

void ListBox::PaintChildren(QPainter& painter) {
  painter.save();
  // Scrolled items that stick out of the list are cut at its edges. The bar is painted after the
  // restore, over the items.
  painter.setClipRect(Rect(), Qt::IntersectClip);
  LinearBox::PaintChildren(painter);
  painter.restore();
  PaintScrollBar(painter);
}

ListBox::ScrollBarRects ListBox::ScrollBar() const {
  const int maxOffset = MaxScrollOffset();
  if (!scrollBar_ || maxOffset <= 0) return {};
  // The track runs along the far edge (the left one right to left); the thumb's share
  // of it is the share of the content in view.
  const QRect& r = Rect();
  const bool horizontal = IsHorizontal();
  const bool rtl = GetWindow() && GetWindow()->IsRightToLeft();
  const QRect track = horizontal
      ? QRect(r.left(), r.bottom() + 1 - scrollBarWidth_, r.width(), scrollBarWidth_)
      : QRect(rtl ? r.left() : r.right() + 1 - scrollBarWidth_, r.top(), scrollBarWidth_, r.height());
  const int length = horizontal ? track.width() : track.height();
  const int view = horizontal ? ContentRect().width() : ContentRect().height();
  // The thumb is at least four bar widths long. For example, a 300 px track, a 300 px view and
  // maxOffset 600 give 300*300/900 = 100. At offset 300 the thumb starts at 200*300/600 = 100.
  const int thumbLength = std::max(scrollBarWidth_ * 4, length * view / (view + maxOffset));
  const int thumbStart = (length - thumbLength) * offset_ / maxOffset;
  const QRect thumb = horizontal
      ? QRect(track.left() + thumbStart, track.top(), thumbLength, track.height())
      : QRect(track.left(), track.top() + thumbStart, track.width(), thumbLength);
  return {track, thumb};
}

int ListBox::OffsetForThumb(int thumbStart) const {
  const ScrollBarRects bar = ScrollBar();
  const int travel = IsHorizontal() ? bar.track.width() - bar.thumb.width()
                                    : bar.track.height() - bar.thumb.height();
  if (travel <= 0) return 0;
  // This is the inverse of the thumb placement: a travel of 200 and a thumbStart of 100 give
  // 100*600/200 = 300.
  return std::clamp(thumbStart, 0, travel) * MaxScrollOffset() / travel;
}

void ListBox::OnMouseDown(QPoint point) {
  const ScrollBarRects bar = ScrollBar();
  if (!bar.track.contains(point)) {
    LinearBox::OnMouseDown(point);
    return;
  }
  const bool horizontal = IsHorizontal();
  const int along = horizontal ? point.x() : point.y();
  const int thumbStart = horizontal ? bar.thumb.left() : bar.thumb.top();
  const int thumbLength = horizontal ? bar.thumb.width() : bar.thumb.height();
  // A press beside the thumb brings the thumb's middle under the pointer.
  thumbGrab_ = bar.thumb.contains(point) ? along - thumbStart : thumbLength / 2;
  // Dragging right away moves the view at once for a press beside the thumb; a press on the thumb
  // leaves it where it is, up to rounding.
  OnMouseDrag(point);
}

void ListBox::OnMouseDrag(QPoint point) {
  // Moves do nothing unless the press began on the track.
  if (thumbGrab_ < 0) return;
  const QRect track = ScrollBar().track;
  const int along = IsHorizontal() ? point.x() - track.left() : point.y() - track.top();
  ScrollTo(OffsetForThumb(along - thumbGrab_), false);
}

void ListBox::OnMouseUp(QPoint point, bool inside) {
  const bool dragged = thumbGrab_ >= 0;
  thumbGrab_ = -1;
  // A release that ends a thumb drag is not passed on, so it does not count as a click on an item.
  if (!dragged) LinearBox::OnMouseUp(point, inside);
}

void ListBox::PaintScrollBar(QPainter& painter) {
  const ScrollBarRects bar = ScrollBar();
  // An empty track means no bar is shown.
  if (bar.track.isEmpty()) return;
  PaintImage(painter, scrollTrack_, bar.track);
  PaintImage(painter, scrollThumb_, bar.thumb);
}

}  // namespace vht::kit
