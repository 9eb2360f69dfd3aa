/*
 * Base of every skin control. Markup attributes are parsed into fields and DesiredSize turns them
 * into a size. Paint draws four layers in order, with the look picked from four per-state slots by
 * enabled, hot and pushed. Events go through the window. Attach sets the window and parent.
 * Without a window, invalidation, layout, animation and accessibility calls do nothing, and Fire
 * runs only this control's handlers. The window drives the hot fade by calling Animate after
 * StartAnimation.
 */
#include "kit/control.h"

#include <QtWidgets/qdrawutil.h>

#include "kit/box.h"
#include "kit/window.h"

namespace vht::kit {
namespace {

Qt::CursorShape ParseCursor(std::string_view text) {
  if (text == "hand") return Qt::PointingHandCursor;
  if (text == "ibeam") return Qt::IBeamCursor;
  // Any other cursor name gives the arrow.
  return Qt::ArrowCursor;
}

// "main/logo.png" with language "ar" → "main/logo_ar.png"; the part before the first
// dot of the file name gets the suffix.
std::string LanguageVariant(const std::string& path, const std::string& code) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The dot is searched from the file name only, so "v1.2/logo.png" becomes "v1.2/logo_ar.png". A
  // name without a dot gets the suffix at its end.
  const size_t dot = path.find('.', nameStart);
  if (dot == std::string::npos) return path + "_" + code;
  return path.substr(0, dot) + "_" + code + path.substr(dot);
}

constexpr std::array<const char*, kStateCount> kStateNames = {"normal", "hot", "pushed", "disabled"};

}  // namespace

ImageRef ImageRef::Parse(std::string_view value) {
  std::map<std::string, std::string> pairs = ParseQuotedPairs(value);
  ImageRef image;
  image.file = pairs["file"];
  image.corner = ParseMargins(pairs["corner"]);
  if (pairs.count("dest")) image.dest = ParseRectPoints(pairs["dest"]);
  // fade is clamped to 0..255, so "300" becomes 255.
  if (pairs.count("fade")) image.fade = std::clamp(ParseInt(pairs["fade"], 255), 0, 255);
  return image;
}

Control::Control() = default;

Control::~Control() {
  // The window is told to drop its pointer to this control.
  if (window_) window_->ForgetControl(this);
}

void Control::Attach(Window* window, Box* parent) {
  window_ = window;
  parent_ = parent;
}

bool Control::SetAttribute(std::string_view name, std::string_view value) {
  const std::string v(value);
  if (name == "name") {
    name_ = v;
  } else if (name == "class") {
    className_ = v;
    // The class is applied on the spot, so later attributes on the element override it. Earlier
    // ones can be overwritten, except fixed sizes (see ApplyClass).
    ApplyClass(v);
  } else if (name == "width") {
    width_ = ParseLength(v);
  } else if (name == "height") {
    height_ = ParseLength(v);
  } else if (name == "minwidth") {
    minSize_.setWidth(ParseInt(v));
  } else if (name == "minheight") {
    minSize_.setHeight(ParseInt(v));
  } else if (name == "maxwidth") {
    maxSize_.setWidth(ParseInt(v, maxSize_.width()));
  } else if (name == "maxheight") {
    maxSize_.setHeight(ParseInt(v, maxSize_.height()));
  } else if (name == "margin") {
    margin_ = ParseMargins(v);
  } else if (name == "padding") {
    padding_ = ParseMargins(v);
  } else if (name == "halign") {
    halign_ = v == "center" ? HAlign::kCenter : v == "right" ? HAlign::kRight : HAlign::kLeft;
  } else if (name == "valign") {
    valign_ = v == "center" ? VAlign::kCenter : v == "bottom" ? VAlign::kBottom : VAlign::kTop;
  } else if (name == "float") {
    float_ = ParseBool(v);
  } else if (name == "pos") {
    floatPos_ = ParseRectPoints(v);
  } else if (name == "bkcolor") {
    bkColor_ = ColorValue(v);
  } else if (name == "bkimage") {
    bkImage_ = ImageRef::Parse(v);
  } else if (name == "bkimageadaptlanguage") {
    adaptLanguage_ = ParseBool(v);
  } else if (name == "bordersize") {
    borderSize_ = ParseInt(v);
  } else if (name == "bordercolor") {
    borderColor_ = ColorValue(v);
  } else if (name == "borderround") {
    borderRound_ = ParseInt(v);
  } else if (name == "fadehot") {
    fadeHot_ = ParseBool(v);
  } else if (name == "tooltiptext") {
    toolTip_ = QString::fromStdString(v);
  } else if (name == "tooltiptextid") {
    toolTipKey_ = v;
    // The tooltip text is resolved at once.
    RefreshTexts();
  } else if (name == "accessible_name") {
    accessibleNameKey_ = v;
  } else if (name == "accessible_role") {
    accessibleRole_ = v;
  } else if (name == "visible") {
    // Goes through the setters so layout, repaint and accessibility are notified.
    SetVisible(ParseBool(v));
  } else if (name == "enabled") {
    SetEnabled(ParseBool(v));
  } else if (name == "mouse") {
    mouseEnabled_ = ParseBool(v);
  } else if (name == "cursortype" || name == "cursor") {
    cursor_ = ParseCursor(v);
  } else if (name == "dataid") {
    dataId_ = v;
  } else if (name == "channel") {
    // Shown only in builds whose channel tag is listed.
    const std::vector<std::string> tags = SplitWords(v);
    const std::string& channel = Resources::Instance().Channel();
    // A channel attribute can only hide a control, never show it.
    if (std::find(tags.begin(), tags.end(), channel) == tags.end()) SetVisible(false);
  } else {
    for (int s = 0; s < kStateCount; ++s) {
      if (name == std::string(kStateNames[s]) + "image") {
        stateImages_[s] = ImageRef::Parse(v);
        return true;
      }
      if (name == std::string(kStateNames[s]) + "color") {
        stateColors_[s] = ColorValue(v);
        return true;
      }
    }
    // False tells the caller the attribute was not taken here.
    return false;
  }
  return true;
}

void Control::ApplyAttributes(const AttributeList& attributes) {
  for (const auto& [name, value] : attributes) SetAttribute(name, value);
}

void Control::ApplyClass(const std::string& className) {
  const AttributeList* attributes = Resources::Instance().Class(className);
  if (!attributes) return;
  const Length width = width_, height = height_;
  ApplyAttributes(*attributes);
  // A fixed size set before the class survives it: width="120" stays 120 even if the class gives
  // another width; auto or stretch sizes take the class's value.
  if (width.IsFixed()) width_ = width;
  if (height.IsFixed()) height_ = height;
  NeedLayout();
}

void Control::SetFixedWidth(Length width) {
  width_ = width;
  NeedLayout();
}

void Control::SetFixedHeight(Length height) {
  height_ = height;
  NeedLayout();
}

QSize Control::DesiredSize(QSize available) {
  QSize estimate;
  if (width_.IsAuto() || height_.IsAuto()) {
    // A fixed axis bounds the estimate with its own value; the other axis gets the available
    // space.
    QSize bound(width_.IsFixed() ? width_.value : available.width(),
                height_.IsFixed() ? height_.value : available.height());
    // An automatic size is at least the background picture (a link-bar icon, say).
    estimate = EstimateSize(bound).expandedTo(ImageSize());
  }
  auto axis = [](Length length, int estimated, int minimum, int maximum) {
    // Stretch yields -1, leaving the size to the parent.
    if (length.IsStretch()) return -1;
    const int value = length.IsFixed() ? length.value : estimated;
    // The maximum is raised to the minimum so std::clamp's bounds stay ordered. With min 50 and
    // max 30, a value of 40 gives 50.
    return std::clamp(value, minimum, std::max(minimum, maximum));
  };
  return QSize(axis(width_, estimate.width(), minSize_.width(), maxSize_.width()),
               axis(height_, estimate.height(), minSize_.height(), maxSize_.height()));
}

QSize Control::ImageSize() const {
  const ImageRef& image = bkImage_.IsEmpty() ? stateImages_[int(ControlState::kNormal)] : bkImage_;
  // A picture with its own dest rect, or no window to give a scale, does not size the control.
  if (image.IsEmpty() || !image.dest.isEmpty() || !window_) return QSize(0, 0);
  // The picture the paint takes at the window's scale, so that sizing decodes nothing more.
  const QPixmap pixmap = Resources::Instance().Image(ImagePath(image.file), window_->devicePixelRatioF());
  // Device-independent: a 200x100 pixel image at ratio 2 counts as 100x50.
  return pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();
}

QSize Control::EstimateSize(QSize /*available*/) {
  // The base estimate is padding only.
  return QSize(padding_.left() + padding_.right(), padding_.top() + padding_.bottom());
}

void Control::Mirror(int windowWidth) {
  // Mirrors within the window: with width 400, a rect spanning 10..59 moves to 340..389.
  rect_.moveLeft(windowWidth - rect_.right() - 1);
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  NeedLayout();
  NotifyAccessibility(QAccessible::StateChanged);
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Disabling clears hot and pushed so re-enabling shows no stale state.
  if (!enabled) hot_ = pushed_ = false;
  Invalidate();
  NotifyAccessibility(QAccessible::StateChanged);
}

QString Control::AccessibleName() const {
  return accessibleNameKey_.empty() ? QString() : Resources::Instance().Text(accessibleNameKey_);
}

void Control::NotifyAccessibility(QAccessible::Event event) {
  // Notifies only while an accessibility client listens.
  if (window_ && window_->Accessibility().IsListening()) window_->Accessibility().Notify(this, event);
}

void Control::PaintFocusRing(QPainter& painter) {
  if (!window_ || !window_->IsFocusVisible(this)) return;
  const auto& colors = Resources::Instance().Colors();
  auto it = colors.find("focus");
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Uses the "focus" colour from resources, or white: a 2 px ring inset 1 px with 5 px corners.
  painter.setPen(QPen(it == colors.end() ? QColor(Qt::white) : it->second, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(Rect()).adjusted(1, 1, -1, -1), 5, 5);
  painter.restore();
}

bool Control::IsShownInTree() const {
  // Any hidden ancestor hides this control too.
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

ControlState Control::State() const {
  if (!enabled_) return ControlState::kDisabled;
  // Pushed shows only while the pointer is still over the control; dragged off, the state reads
  // normal.
  if (pushed_ && hot_) return ControlState::kPushed;
  if (hot_) return ControlState::kHot;
  return ControlState::kNormal;
}

void Control::SetBkColor(const QColor& color) {
  bkColor_ = color;
  Invalidate();
}

void Control::SetBkImage(const std::string& file) {
  bkImage_ = ImageRef::Parse(file);
  Invalidate();
}

void Control::SetStateImage(ControlState state, const ImageRef& image) {
  stateImages_[int(state)] = image;
  Invalidate();
}

void Control::SetStateColor(ControlState state, const QColor& color) {
  stateColors_[int(state)] = color;
  Invalidate();
}

void Control::SetHotImage(const ImageRef& image, bool fade) {
  stateImages_[int(ControlState::kHot)] = image;
  fadeHot_ = fade;
  Invalidate();
}

void Control::RefreshTexts() {
  if (!toolTipKey_.empty()) toolTip_ = Resources::Instance().Text(toolTipKey_);
}

void Control::AttachEvent(EventType type, EventHandler handler) {
  handlers_.emplace(type, std::move(handler));
}

void Control::AttachBubbledEvent(EventType type, EventHandler handler) {
  bubbledHandlers_.emplace(type, std::move(handler));
}

bool Control::RunHandlers(const Event& event) {
  auto [first, last] = handlers_.equal_range(event.type);
  for (auto it = first; it != last; ++it) {
    // The first handler returning true stops the rest and reports the event handled.
    if (it->second(event)) return true;
  }
  return false;
}

bool Control::RunBubbledHandlers(const Event& event) {
  auto [first, last] = bubbledHandlers_.equal_range(event.type);
  for (auto it = first; it != last; ++it) {
    if (it->second(event)) return true;
  }
  return false;
}

void Control::Fire(EventType type, QPoint point, int index) {
  Event event{type, this, point, index};
  if (window_) {
    // Without a window, no dispatch beyond this control takes place.
    window_->DispatchEvent(event);
  } else {
    RunHandlers(event);
  }
}

Control* Control::FindAt(QPoint point) {
  if (!visible_ || !rect_.contains(point)) return nullptr;
  // With mouse disabled, the control claims no point even inside its rect.
  return mouseEnabled_ ? this : nullptr;
}

Control* Control::FindByName(std::string_view name) { return name_ == name ? this : nullptr; }

void Control::OnMouseEnter() {
  hot_ = true;
  // Fading needs both fadeHot and a hot image; it starts from 0, otherwise the hot look is shown
  // at once.
  if (fadeHot_ && !stateImages_[int(ControlState::kHot)].IsEmpty()) {
    hotFade_ = 0.0;
    StartAnimation();
  } else {
    hotFade_ = 1.0;
  }
  Invalidate();
}

void Control::OnMouseLeave() {
  hot_ = false;
  // Leaving drops the fade instantly.
  hotFade_ = 0.0;
  Invalidate();
}

void Control::OnMouseDown(QPoint /*point*/) {
  pushed_ = true;
  Invalidate();
}

void Control::OnMouseUp(QPoint point, bool inside) {
  pushed_ = false;
  Invalidate();
  // Fires kClick only on a release inside while enabled and clickable.
  if (inside && enabled_ && IsClickable()) Fire(EventType::kClick, point);
}

bool Control::Animate(int elapsedMs) {
  constexpr qreal kFadeMs = 160.0;
  // Stops once not hot or fully faded in.
  if (!hot_ || hotFade_ >= 1.0) return false;
  // Each 40 ms tick adds 0.25, so four ticks finish the 160 ms fade. True while more frames are
  // needed.
  hotFade_ = std::min(1.0, hotFade_ + elapsedMs / kFadeMs);
  Invalidate();
  return hotFade_ < 1.0;
}

void Control::Invalidate() {
  // Repaints the whole window.
  if (window_) window_->update();
}

void Control::NeedLayout() {
  if (window_) window_->ScheduleLayout();
}

void Control::StartAnimation() {
  if (window_) window_->StartAnimation(this);
}

QColor Control::ColorValue(std::string_view text) const {
  return ParseColor(text, Resources::Instance().Colors());
}

void Control::PrefetchImages(qreal scale) const {
  // Only the background and normal images are prefetched, the ones painted without interaction.
  for (const ImageRef* image : {&bkImage_, &stateImages_[int(ControlState::kNormal)]}) {
    if (!image->IsEmpty()) Resources::Instance().Prefetch(ImagePath(image->file), scale);
  }
}

std::string Control::ImagePath(const std::string& file) const {
  const std::string folder = window_ ? window_->SkinFolder() : std::string();
  // Paths are relative to the window's skin folder.
  std::string path = NormalizeSkinPath(folder + "/" + file);
  if (adaptLanguage_) {
    Resources& resources = Resources::Instance();
    std::string variant = LanguageVariant(path, resources.LanguageCode());
    // A language variant is used only if that file exists.
    if (resources.ThemeFileExists(variant)) return variant;
  }
  return path;
}

void Control::Paint(QPainter& painter) {
  // Background, state look, text, then the border on top.
  PaintBackground(painter);
  PaintStateLook(painter);
  PaintText(painter);
  PaintBorder(painter);
}

void Control::PaintFill(QPainter& painter, const QColor& color, qreal opacity) {
  // Invalid or fully transparent colours draw nothing.
  if (!color.isValid() || color.alpha() == 0) return;
  painter.save();
  // Multiplies the current opacity so fades combine.
  painter.setOpacity(painter.opacity() * opacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  if (borderRound_ > 0) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(QRectF(rect_), borderRound_, borderRound_);
  } else {
    painter.drawRect(rect_);
  }
  painter.restore();
}

void Control::PaintImage(QPainter& painter, const ImageRef& image, const QRect& dest,
                         qreal opacity) {
  if (image.IsEmpty()) return;
  const QPixmap pixmap =
      Resources::Instance().Image(ImagePath(image.file), painter.device()->devicePixelRatioF());
  if (pixmap.isNull()) return;
  painter.save();
  // fade 128 at full opacity draws at about half opacity.
  painter.setOpacity(painter.opacity() * opacity * image.fade / 255.0);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const qreal ratio = pixmap.devicePixelRatio();
  QRect target = dest;
  if (!image.dest.isEmpty()) {
    // image.dest is relative to dest. When right to left it is mirrored within dest: dest 0..99
    // with target 10..29 moves to 70..89.
    target = image.dest.translated(dest.topLeft());
    if (window_ && window_->IsRightToLeft()) {
      target.moveLeft(dest.left() + dest.right() - target.right());
    }
  }
  // Without corners the picture is stretched. Otherwise it is drawn as a nine-patch whose corners
  // are in device-independent pixels, scaled for the source: corner 4 at ratio 2 reads 8 source
  // pixels.
  if (image.corner.isNull()) {
    painter.drawPixmap(target, pixmap);
  } else {
    const QMargins& c = image.corner;
    const QMargins source(qRound(c.left() * ratio), qRound(c.top() * ratio),
                          qRound(c.right() * ratio), qRound(c.bottom() * ratio));
    qDrawBorderPixmap(&painter, target, c, pixmap, pixmap.rect(), source, QTileRules());
  }
  painter.restore();
}

void Control::PaintBackground(QPainter& painter) {
  PaintFill(painter, bkColor_);
  PaintImage(painter, bkImage_, rect_);
}

void Control::PaintStateLook(QPainter& painter) {
  const int state = int(State());
  const int normal = int(ControlState::kNormal);
  const bool fading = state == int(ControlState::kHot) && hotFade_ < 1.0;
  // While fading in, the normal look is drawn fully underneath and the hot look over it at
  // hotFade_.
  if (fading) {
    PaintFill(painter, stateColors_[normal]);
    PaintImage(painter, stateImages_[normal], rect_);
  }
  const qreal opacity = fading ? hotFade_ : 1.0;
  // Each state without its own colour or image uses the normal one.
  const QColor& color = stateColors_[state].isValid() ? stateColors_[state] : stateColors_[normal];
  const ImageRef& image =
      stateImages_[state].IsEmpty() ? stateImages_[normal] : stateImages_[state];
  PaintFill(painter, color, opacity);
  PaintImage(painter, image, rect_, opacity);
}

void Control::PaintBorder(QPainter& painter) {
  if (borderSize_ <= 0 || !borderColor_.isValid()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, borderRound_ > 0);
  painter.setPen(QPen(borderColor_, borderSize_));
  painter.setBrush(Qt::NoBrush);
  // Insetting by half the pen keeps the stroke inside the rect: a 2 px border is inset 1 px.
  const qreal inset = borderSize_ / 2.0;
  const QRectF r = QRectF(rect_).adjusted(inset, inset, -inset, -inset);
  if (borderRound_ > 0) {
    painter.drawRoundedRect(r, borderRound_, borderRound_);
  } else {
    painter.drawRect(r);
  }
  painter.restore();
}

}  // namespace vht::kit
