// Control is a windowless element of a window's control tree: a rectangle with a box
// model (size, margin, padding, alignment, float), a look (colours, images per state,
// border) and events. The window that hosts the tree lays it out, paints it with one
// QPainter and routes mouse and keys to it. A control is owned by its parent box (the
// root by its window) and used on the UI thread only.
#pragma once

#include <QAccessible>
#include <QColor>
#include <QCursor>
#include <QMargins>
#include <QPainter>
#include <QRect>
#include <QString>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/attribute_values.h"
#include "kit/event.h"
#include "kit/resources.h"

namespace vht::kit {

class Box;
class Window;

enum class ControlState { kNormal = 0, kHot, kPushed, kDisabled };
constexpr int kStateCount = 4;
enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

// An image reference of a layout: the file relative to the window's folder and the
// nine-slice corner widths that stay unscaled.
struct ImageRef {
  std::string file;
  QMargins corner;
  QRect dest;  // inside the control; empty = the whole control
  int fade = 255;
  bool IsEmpty() const { return file.empty(); }
  static ImageRef Parse(std::string_view value);
};

class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual std::string_view TypeName() const { return "Control"; }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& DataId() const { return dataId_; }
  Box* Parent() const { return parent_; }
  Window* GetWindow() const { return window_; }
  // Called when the control joins a tree; boxes pass it on to their children.
  virtual void Attach(Window* window, Box* parent);

  // Layout attributes and the program's extensions; false for an unknown name.
  virtual bool SetAttribute(std::string_view name, std::string_view value);
  void ApplyAttributes(const AttributeList& attributes);
  // Applies a shared class of global.xml; a fixed size given in the layout is kept.
  void ApplyClass(const std::string& className);

  // Box model.
  Length Width() const { return width_; }
  Length Height() const { return height_; }
  void SetFixedWidth(Length width);
  void SetFixedHeight(Length height);
  QSize MinSize() const { return minSize_; }
  QSize MaxSize() const { return maxSize_; }
  const QMargins& Margin() const { return margin_; }
  const QMargins& Padding() const { return padding_; }
  HAlign HorizontalAlign() const { return halign_; }
  VAlign VerticalAlign() const { return valign_; }
  bool IsFloat() const { return float_; }
  const QRect& FloatPos() const { return floatPos_; }
  // The size this control asks for inside `available` (margins excluded): fixed and
  // auto sizes within min/max, -1 on an axis that stretches.
  QSize DesiredSize(QSize available);
  // Content size plus padding, for auto sizes.
  virtual QSize EstimateSize(QSize available);
  // Layout size of the background image (else the normal-state image) when it fills
  // the control; 0 × 0 without one.
  QSize ImageSize() const;
  const QRect& Rect() const { return rect_; }
  virtual void Arrange(const QRect& rect) { rect_ = rect; }
  // Mirrors the arranged rectangles for right-to-left windows.
  virtual void Mirror(int windowWidth);
  // After layout: hosted widgets follow their control (`shown` = visible in the tree).
  virtual void OnArranged(bool /*shown*/) {}

  bool IsVisible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  // Visible itself and inside visible boxes.
  bool IsShownInTree() const;
  bool IsMouseEnabled() const { return mouseEnabled_; }
  ControlState State() const;

  // Look.
  void SetBkColor(const QColor& color);
  void SetBkImage(const std::string& file);
  const ImageRef& BkImage() const { return bkImage_; }
  void SetStateImage(ControlState state, const ImageRef& image);
  const ImageRef& StateImage(ControlState state) const { return stateImages_[int(state)]; }
  void SetStateColor(ControlState state, const QColor& color);
  const QColor& StateColor(ControlState state) const { return stateColors_[int(state)]; }
  // Hot image shown with a fade-in when the pointer enters.
  void SetHotImage(const ImageRef& image, bool fade);
  // Starts decoding the images the control shows at rest (Resources::Prefetch).
  void PrefetchImages(qreal scale) const;
  const QString& ToolTip() const { return toolTip_; }
  void SetToolTip(const QString& text) { toolTip_ = text; }
  Qt::CursorShape Cursor() const { return cursor_; }
  // What assistive technology is told about the control beyond its type: the name the
  // skin gives it ("accessible_name", a language key, for controls that show only an
  // image) in the current language, and the role it plays ("accessible_role", such as
  // "page_tab" or "none"); both empty when the skin gives none.
  QString AccessibleName() const;
  const std::string& AccessibleRole() const { return accessibleRole_; }
  bool IsPushed() const { return pushed_; }

  // Events of this control, and (Attach on a box) those that bubble up from inside it.
  void AttachEvent(EventType type, EventHandler handler);
  void AttachBubbledEvent(EventType type, EventHandler handler);
  void AttachClick(EventHandler handler) { AttachEvent(EventType::kClick, std::move(handler)); }
  bool RunHandlers(const Event& event);
  bool RunBubbledHandlers(const Event& event);

  // Tree walks.
  virtual Control* FindAt(QPoint point);
  virtual Control* FindByName(std::string_view name);
  virtual void ForEach(const std::function<void(Control*)>& visit) { visit(this); }

  // Input, called by the window.
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseDown(QPoint point);
  // `inside`: released over this control; clickable controls fire kClick then.
  virtual void OnMouseUp(QPoint point, bool inside);
  // The pointer moved while the button that went down on this control is held.
  virtual void OnMouseDrag(QPoint /*point*/) {}
  virtual bool OnWheel(int /*delta*/) { return false; }
  virtual bool IsFocusable() const { return false; }
  virtual void OnFocus(bool /*focused*/) {}
  // Enter or Space while focused.
  virtual void Activate() {}
  // An arrow key while focused, as a step in reading order (right-to-left windows
  // already mirrored); true when the control moved within its list or group.
  virtual bool OnArrowKey(bool /*forward*/) { return false; }
  // One animation step; returns whether the control still animates.
  virtual bool Animate(int elapsedMs);

  virtual void Paint(QPainter& painter);
  void Invalidate();
  void NeedLayout();
  // Re-reads texts given by language key, for language switches.
  virtual void RefreshTexts();

 protected:
  // Fires `type` from this control: its own handlers, then bubbling.
  void Fire(EventType type, QPoint point = {}, int index = -1);
  virtual bool IsClickable() const { return false; }
  void PaintBackground(QPainter& painter);
  virtual void PaintStateLook(QPainter& painter);
  virtual void PaintText(QPainter& /*painter*/) {}
  void PaintBorder(QPainter& painter);
  // The keyboard focus ring, in the skin's focus colour, when this control has the
  // window's visible focus.
  void PaintFocusRing(QPainter& painter);
  // Raises `event` for this control to assistive technology that listens; nothing
  // happens (and nothing is built) while none does.
  void NotifyAccessibility(QAccessible::Event event);
  void PaintFill(QPainter& painter, const QColor& color, qreal opacity = 1.0);
  void PaintImage(QPainter& painter, const ImageRef& image, const QRect& dest, qreal opacity = 1.0);
  void StartAnimation();
  QColor ColorValue(std::string_view text) const;
  // Theme path of an image file named in this control's layout.
  std::string ImagePath(const std::string& file) const;

  bool hot_ = false;
  bool pushed_ = false;
  qreal hotFade_ = 0.0;  // 0..1 while a hot image fades in

 private:
  std::string name_;
  std::string dataId_;
  std::string className_;
  Window* window_ = nullptr;
  Box* parent_ = nullptr;
  QRect rect_;
  // Without a size in the layout a control takes the space its box gives it.
  Length width_{Length::kStretch, 0};
  Length height_{Length::kStretch, 0};
  QSize minSize_{0, 0};
  QSize maxSize_{INT_MAX / 4, INT_MAX / 4};
  QMargins margin_, padding_;
  HAlign halign_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kTop;
  bool float_ = false;
  QRect floatPos_;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouseEnabled_ = true;
  bool adaptLanguage_ = false;
  QColor bkColor_;
  ImageRef bkImage_;
  std::array<ImageRef, kStateCount> stateImages_;
  std::array<QColor, kStateCount> stateColors_;
  ImageRef hotImage_;
  bool fadeHot_ = false;
  int borderSize_ = 0;
  QColor borderColor_;
  int borderRound_ = 0;
  QString toolTip_;
  std::string toolTipKey_;
  std::string accessibleNameKey_;
  std::string accessibleRole_;
  Qt::CursorShape cursor_ = Qt::ArrowCursor;
  std::multimap<EventType, EventHandler> handlers_;
  std::multimap<EventType, EventHandler> bubbledHandlers_;
  friend class Window;
};

}  // namespace vht::kit
