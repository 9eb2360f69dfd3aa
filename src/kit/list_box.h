// ListBox lines its items up vertically or horizontally and scrolls them when they do
// not fit (mouse wheel, or ScrollBy in pixels, animated or not); it keeps one selected
// item and fires kSelect with its index when the selection changes. With "scrollbar"
// it shows where the view is: a thumb on a track along its far edge, which the pointer
// can drag (a press on the track beside the thumb moves the thumb there). Every change
// of the scroll position fires kScroll. "wheelscroll" false leaves the wheel to the
// boxes around it (a carousel moves only by code); "hscrollunit" is the width of one
// page for code that scrolls page by page.
// ListContainerElement is a list item holding other controls, with a selected look;
// the keyboard reaches and chooses it like a button.
// Items are owned by the list; UI thread.
#pragma once

#include "kit/box.h"

namespace vht::kit {

class ListContainerElement : public Box {
 public:
  std::string_view TypeName() const override { return "ListContainerElement"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);
  // An item is reached with Tab, chosen with Enter or Space as a click chooses it, and
  // the arrows move the choice to the item beside it.
  bool IsFocusable() const override { return IsEnabled() && IsShownInTree(); }
  void Activate() override;
  bool OnArrowKey(bool forward) override;

 protected:
  bool IsClickable() const override { return true; }
  void OnMouseUp(QPoint point, bool inside) override;
  void PaintStateLook(QPainter& painter) override;

 private:
  bool selected_ = false;
  QColor selectedColor_;
  ImageRef selectedImage_;
};

class ListBox : public LinearBox {
 public:
  ListBox() : LinearBox(false) {}
  std::string_view TypeName() const override { return "ListBox"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;

  int CurrentSelection() const { return selection_; }
  // Selects an item (-1 clears); kSelect fires when the selection changed and
  // `fireEvent` is set.
  bool SelectItem(int index, bool fireEvent = true);
  // Scrolls along the list's axis; the offset stays within the content.
  void ScrollBy(int pixels, bool animated);
  // Scrolls to `offset` (within the content); animated scrolls end there.
  void ScrollTo(int offset, bool animated) { ScrollBy(offset - target_, animated); }
  int ScrollTarget() const { return target_; }
  int ScrollOffset() const { return offset_; }
  int MaxScrollOffset() const;
  // Pixels of one page along the list ("hscrollunit"; 0 when not given).
  int HScrollUnit() const { return hScrollUnit_; }

  void Arrange(const QRect& rect) override;
  Control* FindAt(QPoint point) override;
  bool OnWheel(int delta) override;
  bool Animate(int elapsedMs) override;
  void OnMouseDown(QPoint point) override;
  void OnMouseDrag(QPoint point) override;
  void OnMouseUp(QPoint point, bool inside) override;

 protected:
  void PaintChildren(QPainter& painter) override;

 private:
  struct ScrollBarRects {
    QRect track;
    QRect thumb;
  };
  // Empty rectangles when no scroll bar is shown.
  ScrollBarRects ScrollBar() const;
  // The offset that puts the thumb's start at `thumbStart` along the track.
  int OffsetForThumb(int thumbStart) const;
  void SetOffset(int offset);
  void PaintScrollBar(QPainter& painter);

  int selection_ = -1;
  int offset_ = 0;
  int target_ = 0;
  int scrollStep_ = 60;
  int hScrollUnit_ = 0;
  bool wheelScroll_ = true;
  bool scrollBar_ = false;
  int scrollBarWidth_ = 6;
  ImageRef scrollTrack_;
  ImageRef scrollThumb_;
  int thumbGrab_ = -1;  // where along the thumb the pointer holds it; -1 when not dragging
};

}  // namespace vht::kit
