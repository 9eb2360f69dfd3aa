/*
 * Lays out, hit-tests and paints trees of controls. A box owns its children, attaches them to its
 * window and asks for a new layout on each change. Sizing runs in two passes: EstimateSize sums
 * desired sizes with margins and padding, then Arrange gives each in-flow child a rectangle and
 * places floating children afterwards at their offsets. A negative desired size on an axis means
 * the child takes all the space there. LinearBox adds gaps and splits spare length among
 * stretching children, and TabBox hides all but the current child before arranging.
 */
#include "kit/box.h"

#include <algorithm>

#include "kit/window.h"

namespace vht::kit {
namespace {

// For a centred child, start 10, space 100 and size 40 give 10 + 30 = 40. The same values aligned
// to the end give 70. A size larger than the space starts before `start`.
int AlignedStart(int start, int space, int size, int alignment) {
  // alignment: 0 = start, 1 = centre, 2 = end.
  if (alignment == 1) return start + (space - size) / 2;
  if (alignment == 2) return start + space - size;
  return start;
}

int ToInt(HAlign a) { return a == HAlign::kCenter ? 1 : a == HAlign::kRight ? 2 : 0; }
int ToInt(VAlign a) { return a == VAlign::kCenter ? 1 : a == VAlign::kBottom ? 2 : 0; }

// Hidden and floating children take no part in stacking or lining up. ArrangeFloats places
// floating children on their own.
bool InFlow(const Control& child) { return child.IsVisible() && !child.IsFloat(); }

// A stretching child's -1 counts as 0 here, so only its margins add to the size.
QSize WithMargins(QSize size, const QMargins& m) {
  return QSize(std::max(0, size.width()) + m.left() + m.right(),
               std::max(0, size.height()) + m.top() + m.bottom());
}

}  // namespace

bool Box::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "childmargin") {
    childMargin_ = ParseInt(value);
    return true;
  }
  return Control::SetAttribute(name, value);
}

void Box::Attach(Window* window, Box* parent) {
  Control::Attach(window, parent);
  for (auto& child : children_) child->Attach(window, this);
}

Control* Box::Add(std::unique_ptr<Control> child, int index) {
  Control* raw = child.get();
  raw->Attach(GetWindow(), this);
  // An index out of range appends. The child is attached before it is inserted.
  if (index < 0 || index > Count()) index = Count();
  children_.insert(children_.begin() + index, std::move(child));
  NeedLayout();
  return raw;
}

bool Box::RemoveAt(int index) {
  if (index < 0 || index >= Count()) return false;
  // The moved-from slot is erased next. With no window, the child is destroyed when Retire's
  // argument goes out of scope.
  Retire(std::move(children_[index]));
  children_.erase(children_.begin() + index);
  NeedLayout();
  return true;
}

void Box::RemoveAll() {
  for (auto& child : children_) Retire(std::move(child));
  children_.clear();
  NeedLayout();
}

void Box::Retire(std::unique_ptr<Control> child) {
  // An event handler may remove the control that fired the event while the event is
  // still on its way; the window deletes removed controls once the event is over.
  if (Window* window = GetWindow()) window->Retire(std::move(child));
}

Control* Box::ItemAt(int index) const {
  return index >= 0 && index < Count() ? children_[index].get() : nullptr;
}

int Box::IndexOf(const Control* child) const {
  for (int i = 0; i < Count(); ++i) {
    if (children_[i].get() == child) return i;
  }
  return -1;
}

QSize Box::EstimateSize(QSize available) {
  const QMargins& p = Padding();
  // Children are asked with the space inside the padding. The result is the largest child plus the
  // padding, because the children stack.
  const QSize inner(available.width() - p.left() - p.right(),
                    available.height() - p.top() - p.bottom());
  QSize size(0, 0);
  for (auto& child : children_) {
    if (!InFlow(*child)) continue;
    size = size.expandedTo(WithMargins(child->DesiredSize(inner), child->Margin()));
  }
  return size + QSize(p.left() + p.right(), p.top() + p.bottom());
}

void Box::Arrange(const QRect& rect) {
  Control::Arrange(rect);
  const QRect content = ContentRect();
  for (auto& child : children_) {
    if (!InFlow(*child)) continue;
    const QRect space = content.marginsRemoved(child->Margin());
    const QSize desired = child->DesiredSize(space.size());
    // A negative desired size fills the space. Otherwise the size is cut to the space and then
    // aligned within it.
    const int w = desired.width() < 0 ? space.width() : std::min(desired.width(), space.width());
    const int h =
        desired.height() < 0 ? space.height() : std::min(desired.height(), space.height());
    child->Arrange(QRect(AlignedStart(space.left(), space.width(), w, ToInt(child->HorizontalAlign())),
                         AlignedStart(space.top(), space.height(), h, ToInt(child->VerticalAlign())),
                         std::max(0, w), std::max(0, h)));
  }
  ArrangeFloats(content);
}

void Box::ArrangeFloats(const QRect& content) {
  for (auto& child : children_) {
    if (!child->IsVisible() || !child->IsFloat()) continue;
    const QRect& pos = child->FloatPos();
    const QSize desired = child->DesiredSize(content.size());
    // A positive width or height in "pos" wins over the desired size. For a right-aligned child,
    // content from x 0 and 200 wide, width 50 and pos left -10 give x = 150 - 10 = 140.
    const int w = pos.width() > 0 ? pos.width() : std::max(0, desired.width());
    const int h = pos.height() > 0 ? pos.height() : std::max(0, desired.height());
    // The position is an offset from the edge the control is aligned to.
    const int x = AlignedStart(content.left(), content.width(), w, ToInt(child->HorizontalAlign()));
    const int y = AlignedStart(content.top(), content.height(), h, ToInt(child->VerticalAlign()));
    child->Arrange(QRect(x + pos.left(), y + pos.top(), w, h));
  }
}

void Box::Mirror(int windowWidth) {
  Control::Mirror(windowWidth);
  for (auto& child : children_) child->Mirror(windowWidth);
}

void Box::OnArranged(bool shown) {
  // A child counts as shown only while this box is shown and the child is visible, so hiding a box
  // reaches its whole subtree.
  for (auto& child : children_) child->OnArranged(shown && child->IsVisible());
}

Control* Box::FindAt(QPoint point) {
  if (!IsVisible() || !Rect().contains(point)) return nullptr;
  // Children are tried last first, since those are painted on top. The box itself answers only
  // when no child is hit and it takes the mouse.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Control* hit = (*it)->FindAt(point)) return hit;
  }
  return IsMouseEnabled() ? this : nullptr;
}

Control* Box::FindByName(std::string_view name) {
  if (Name() == name) return this;
  for (auto& child : children_) {
    if (Control* found = child->FindByName(name)) return found;
  }
  return nullptr;
}

void Box::ForEach(const std::function<void(Control*)>& visit) {
  visit(this);
  for (auto& child : children_) child->ForEach(visit);
}

void Box::RefreshTexts() {
  Control::RefreshTexts();
  for (auto& child : children_) child->RefreshTexts();
}

// Children paint over the background and state look, and the border is drawn over the children.
void Box::Paint(QPainter& painter) {
  PaintBackground(painter);
  PaintStateLook(painter);
  PaintChildren(painter);
  PaintBorder(painter);
}

void Box::PaintChildren(QPainter& painter) {
  for (auto& child : children_) {
    if (child->IsVisible() && !child->Rect().isEmpty()) child->Paint(painter);
  }
}

QSize LinearBox::EstimateSize(QSize available) {
  const QMargins& p = Padding();
  const QSize inner(available.width() - p.left() - p.right(),
                    available.height() - p.top() - p.bottom());
  int along = 0, across = 0, count = 0;
  for (auto& child : Children()) {
    if (!InFlow(*child)) continue;
    const QSize size = WithMargins(child->DesiredSize(inner), child->Margin());
    along += horizontal_ ? size.width() : size.height();
    across = std::max(across, horizontal_ ? size.height() : size.width());
    ++count;
  }
  // n children have n-1 gaps, and none for zero or one child.
  along += std::max(0, count - 1) * ChildMargin();
  const QSize content = horizontal_ ? QSize(along, across) : QSize(across, along);
  return content + QSize(p.left() + p.right(), p.top() + p.bottom());
}

void LinearBox::Arrange(const QRect& rect) {
  Control::Arrange(rect);
  ArrangeLine(ContentRect(), 0);
  ArrangeFloats(ContentRect());
}

void LinearBox::ShareStretch(std::vector<Item>& items, int spare, int stretchCount) const {
  // Stretching children share the spare space; one held by its min or max size takes
  // that size and the others share again what is left.
  auto along = [this](QSize& size) -> int& { return horizontal_ ? size.rwidth() : size.rheight(); };
  std::vector<bool> open(items.size());
  for (size_t i = 0; i < items.size(); ++i) open[i] = along(items[i].desired) < 0;
  bool settled = false;
  while (!settled && stretchCount > 0) {
    settled = true;
    // Suppose spare is 300 among 3 stretching children and one has max 50. The share of 100 clamps
    // to 50 and closes that child, and spare becomes 250. The next round gives the other two 125
    // each. Rounds repeat until no open child is clamped.
    const int share = spare / stretchCount;
    for (size_t i = 0; i < items.size(); ++i) {
      if (!open[i]) continue;
      const Control* c = items[i].control;
      const int minimum = horizontal_ ? c->MinSize().width() : c->MinSize().height();
      const int maximum = std::max(minimum, horizontal_ ? c->MaxSize().width() : c->MaxSize().height());
      const int held = std::clamp(share, minimum, maximum);
      if (held == share) continue;
      along(items[i].desired) = held;
      open[i] = false;
      // Spare never goes below 0, even when a minimum is larger than what was left.
      spare = std::max(0, spare - held);
      --stretchCount;
      settled = false;
    }
  }
  if (stretchCount == 0) return;
  const int share = spare / stretchCount;
  // The remainder of the division goes whole to the first open child: 301 among 3 gives 101, 100,
  // 100.
  int leftover = spare - share * stretchCount;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!open[i]) continue;
    along(items[i].desired) = share + leftover;
    leftover = 0;
  }
}

void LinearBox::ArrangeLine(const QRect& content, int offset) {
  std::vector<Item> items;
  const int contentAlong = horizontal_ ? content.width() : content.height();
  const int contentAcross = horizontal_ ? content.height() : content.width();
  int fixedAlong = 0, stretchCount = 0;
  for (auto& child : Children()) {
    if (!InFlow(*child)) continue;
    const QMargins& m = child->Margin();
    const QSize space(content.width() - m.left() - m.right(),
                      content.height() - m.top() - m.bottom());
    const QSize desired = child->DesiredSize(space);
    const int along = horizontal_ ? desired.width() : desired.height();
    // Margins along the axis always count as fixed. A stretching child adds only those.
    fixedAlong += horizontal_ ? m.left() + m.right() : m.top() + m.bottom();
    if (along < 0) {
      ++stretchCount;
    } else {
      fixedAlong += along;
    }
    items.push_back({child.get(), desired});
  }
  if (items.empty()) {
    contentExtent_ = 0;
    return;
  }
  fixedAlong += static_cast<int>(items.size() - 1) * ChildMargin();
  // Spare length is what remains after fixed lengths, margins and gaps, never below 0. With
  // nothing spare, stretching children get 0 unless a min size holds them.
  ShareStretch(items, std::max(0, contentAlong - fixedAlong), stretchCount);

  int position = (horizontal_ ? content.left() : content.top()) + offset;
  const int start = position;
  for (const Item& item : items) {
    Control* c = item.control;
    const QMargins& m = c->Margin();
    const int along = horizontal_ ? item.desired.width() : item.desired.height();
    const int marginBefore = horizontal_ ? m.left() : m.top();
    const int marginAfter = horizontal_ ? m.right() : m.bottom();
    const int crossMargins = horizontal_ ? m.top() + m.bottom() : m.left() + m.right();
    const int crossSpace = std::max(0, contentAcross - crossMargins);
    int across = horizontal_ ? item.desired.height() : item.desired.width();
    // On the cross axis a negative size fills the space left by the cross margins, and larger
    // sizes are cut to it.
    across = across < 0 ? crossSpace : std::min(across, crossSpace);
    const int crossStart = horizontal_ ? content.top() + m.top() : content.left() + m.left();
    const int alignment = horizontal_ ? ToInt(c->VerticalAlign()) : ToInt(c->HorizontalAlign());
    const int crossPos = AlignedStart(crossStart, crossSpace, across, alignment);
    position += marginBefore;
    c->Arrange(horizontal_ ? QRect(position, crossPos, along, across)
                           : QRect(crossPos, position, across, along));
    position += along + marginAfter + ChildMargin();
  }
  // The gap added after the last child is taken back. The extent then runs from the first leading
  // margin to the last trailing margin.
  contentExtent_ = position - ChildMargin() - start;
}

bool TabBox::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid") {
    // Stored as given, with no bounds check. An index that matches no child leaves every child
    // hidden at the next arrange.
    current_ = ParseInt(value);
    return true;
  }
  return Box::SetAttribute(name, value);
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= Count()) return false;
  current_ = index;
  NeedLayout();
  return true;
}

void TabBox::Arrange(const QRect& rect) {
  // Visibility is set before the base arrange, so hidden children are skipped as not in flow and
  // only the current one gets a rectangle.
  for (int i = 0; i < Count(); ++i) ItemAt(i)->SetVisible(i == current_);
  Box::Arrange(rect);
}

}  // namespace vht::kit
