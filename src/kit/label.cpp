/*
 * Lays out and draws a Label's text. SetAttribute and the setters store text, font id, colours,
 * alignment and wrapping; a text change asks for a new layout and notifies assistive technology.
 * EstimateSize measures with the declared font. CurrentFont may shrink that font to fit the
 * arranged TextRect, so painting depends on the last Arrange. DrawText mirrors alignment, paddings
 * and eliding for right-to-left windows, then draws an optional outline, then the text in a solid
 * or gradient colour.
 */
#include "kit/label.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

#include "kit/window.h"

namespace vht::kit {
namespace {

// Words are split on commas when the value has any, else on spaces. Unknown words are ignored, and
// a later word overrides an earlier one on its axis. Example: "right bottom" gives AlignRight |
// AlignBottom, and a value with no vertical word keeps the vertical centre.
Qt::Alignment ParseTextAlign(std::string_view value) {
  Qt::Alignment horizontal = Qt::AlignLeft, vertical = Qt::AlignVCenter;
  for (const std::string& word : SplitWords(value, value.find(',') != value.npos ? ',' : ' ')) {
    if (word == "left") horizontal = Qt::AlignLeft;
    if (word == "center") horizontal = Qt::AlignHCenter;
    if (word == "right") horizontal = Qt::AlignRight;
    if (word == "top") vertical = Qt::AlignTop;
    if (word == "vcenter") vertical = Qt::AlignVCenter;
    if (word == "bottom") vertical = Qt::AlignBottom;
  }
  return horizontal | vertical;
}

// Swaps left and right; centred alignment and the vertical flags stay as they are.
Qt::Alignment Mirrored(Qt::Alignment align) {
  if (align & Qt::AlignLeft) return (align & ~Qt::AlignLeft) | Qt::AlignRight;
  if (align & Qt::AlignRight) return (align & ~Qt::AlignRight) | Qt::AlignLeft;
  return align;
}

// Indexed by ControlState, so the order must follow kNormal, kHot, kPushed, kDisabled.
constexpr std::array<const char*, kStateCount> kTextColorNames = {
    "normaltextcolor", "hottextcolor", "pushedtextcolor", "disabledtextcolor"};

}  // namespace

bool Label::SetAttribute(std::string_view name, std::string_view value) {
  const std::string v(value);
  if (name == "text") {
    SetUtf8Text(v);
  } else if (name == "textid") {
    // Forced, so naming the same key again still re-reads its text.
    SetTextId(v, true);
  } else if (name == "font") {
    SetFontId(v);
  } else if (name == "textcolor") {
    textColors_[int(ControlState::kNormal)] = ColorValue(v);
  } else if (name == "align" || name == "text_align") {
    align_ = ParseTextAlign(v);
  } else if (name == "textpadding") {
    textPadding_ = ParseMargins(v);
  } else if (name == "singleline") {
    singleLine_ = ParseBool(v);
  } else if (name == "multiline") {
    singleLine_ = !ParseBool(v);
  } else if (name == "endellipsis" || name == "ellipsis") {
    ellipsis_ = ParseBool(v);
  } else if (name == "autoshrink") {
    autoShrink_ = ParseBool(v);
  } else if (name == "minfontsize") {
    // Never below 1 pixel.
    minFontSize_ = std::max(1, ParseInt(v, minFontSize_));
  } else if (name == "gradient_text") {
    std::vector<std::string> colors = SplitWords(v, ',');
    // A value with fewer than two parts is padded with empty strings; extra parts are ignored.
    colors.resize(2);
    gradientTop_ = ColorValue(colors[0]);
    gradientBottom_ = ColorValue(colors[1]);
  } else if (name == "gradient_outline") {
    std::vector<std::string> parts = SplitWords(v, ',');
    parts.resize(2);
    outlineColor_ = ColorValue(parts[0]);
    outlineWidth_ = ParseInt(parts[1], 1);
  } else {
    // Per-state colour names are checked last, just before falling back to Control.
    for (int s = 0; s < kStateCount; ++s) {
      if (name == kTextColorNames[s]) {
        textColors_[s] = ColorValue(v);
        return true;
      }
    }
    return Control::SetAttribute(name, value);
  }
  return true;
}

void Label::SetText(const QString& text) {
  // An unchanged text triggers neither a layout nor an accessibility event.
  if (text_ == text) return;
  text_ = text;
  NeedLayout();
  NotifyAccessibility(QAccessible::NameChanged);
}

void Label::SetTextId(const std::string& key, bool force) {
  if (key == textId_ && !force) return;
  textId_ = key;
  SetText(Resources::Instance().Text(key));
}

void Label::RefreshTexts() {
  Control::RefreshTexts();
  // Only texts given by key are re-read; literal text stays as set.
  if (!textId_.empty()) SetText(Resources::Instance().Text(textId_));
}

void Label::SetFontId(const std::string& id) {
  fontId_ = id;
  NeedLayout();
}

void Label::SetTextColor(ControlState state, const QColor& color) {
  textColors_[int(state)] = color;
  Invalidate();
}

QFont Label::CurrentFont() const {
  QFont font = Resources::Instance().MakeFontById(fontId_);
  const QRect area = TextRect();
  if (!autoShrink_ || text_.isEmpty() || area.width() <= 0) return font;
  // Wrapping is considered only for multi-line labels of fixed height; otherwise only the width
  // must fit.
  const bool wrapped = !singleLine_ && Height().IsFixed();
  auto fits = [&](const QFont& candidate) {
    const QSize size = MeasureText(candidate, text_, wrapped ? area.width() : 0);
    return size.width() <= area.width() && (!wrapped || size.height() <= area.height());
  };
  while (font.pixelSize() > minFontSize_ && !fits(font)) font.setPixelSize(font.pixelSize() - 1);
  return font;
}

QSize Label::MeasureText(const QFont& font, const QString& text, int wrapWidth) {
  QString lines = text;
  // Newlines become line separators so that QTextLayout breaks the line there.
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(lines, font);
  QTextOption option;
  option.setWrapMode(wrapWidth > 0 ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout.setTextOption(option);
  qreal height = 0, width = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line is laid out only once it has a width; unwrapped lines get all they need.
    line.setLineWidth(wrapWidth > 0 ? wrapWidth : 1 << 20);
    line.setPosition(QPointF(0, height));
    height += line.height();
    // The height sums the line heights and the width is that of the widest line; both are rounded
    // up below.
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize Label::EstimateSize(QSize available) {
  const QSize frame = Control::EstimateSize(available) +
                      QSize(textPadding_.left() + textPadding_.right(),
                            textPadding_.top() + textPadding_.bottom());
  // The declared size: a shrunken font would make the measure depend on the last layout.
  const QFont font = Resources::Instance().MakeFontById(fontId_);
  // An empty label still reserves one line of the font's height.
  if (text_.isEmpty()) return frame + QSize(0, QFontMetrics(font).height());
  // Only multi-line text whose width is not auto wraps, at what remains of `available` after the
  // frame, at least 1. Example: available width 200 with a frame width of 20 wraps at 180.
  const bool wrap = !singleLine_ && !Width().IsAuto();
  const QSize text = MeasureText(font, text_, wrap ? std::max(1, available.width() - frame.width()) : 0);
  return frame + text + QSize(1, 0);
}

QColor Label::CurrentTextColor() const {
  const QColor& color = textColors_[int(State())];
  // Falls back to the normal colour when the state has none; DrawText uses black when that is
  // invalid too.
  return color.isValid() ? color : textColors_[int(ControlState::kNormal)];
}

QRect Label::TextRect() const {
  auto mirrored = [](const QMargins& m) { return QMargins(m.right(), m.top(), m.left(), m.bottom()); };
  // Right to left, the start of the line is the right edge: paddings swap sides.
  const bool rtl = GetWindow() && GetWindow()->IsRightToLeft();
  // Removes both the control's padding and the text padding. Example: a text padding of left 4 and
  // right 10 in a right-to-left window removes 10 from the left and 4 from the right.
  return Rect()
      .marginsRemoved(rtl ? mirrored(Padding()) : Padding())
      .marginsRemoved(rtl ? mirrored(textPadding_) : textPadding_);
}

void Label::PaintText(QPainter& painter) {
  if (text_.isEmpty()) return;
  DrawText(painter, TextRect(), text_, CurrentTextColor());
}

void Label::DrawText(QPainter& painter, const QRect& area, const QString& text,
                     const QColor& color) {
  const bool rtl = GetWindow() && GetWindow()->IsRightToLeft();
  const QFont font = CurrentFont();
  // Absolute: the alignment is already mirrored for right-to-left windows.
  QTextOption option((rtl ? Mirrored(align_) : align_) | Qt::AlignAbsolute);
  option.setWrapMode(singleLine_ ? QTextOption::NoWrap : QTextOption::WordWrap);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  QString shown = text;
  if (singleLine_ && ellipsis_) {
    // Eliding applies only to single-line text. Right to left, the cut is at the left edge, which
    // is where the line ends in that direction.
    shown = QFontMetrics(font).elidedText(text, rtl ? Qt::ElideLeft : Qt::ElideRight, area.width());
  }
  // save and restore keep this font, pen and clip from reaching later painting.
  painter.save();
  painter.setFont(font);
  painter.setRenderHint(QPainter::TextAntialiasing, TextAntiAlias());
  // Clipped to the whole control, so outlines and text overflowing the text area stay inside it.
  painter.setClipRect(Rect(), Qt::IntersectClip);
  if (outlineWidth_ > 0 && outlineColor_.isValid()) {
    painter.setPen(outlineColor_);
    // Draws the text shifted by every offset within outlineWidth_ except zero, before drawing the
    // text itself on top. A width of 1 gives 8 copies and a width of 2 gives 24.
    for (int dx = -outlineWidth_; dx <= outlineWidth_; ++dx) {
      for (int dy = -outlineWidth_; dy <= outlineWidth_; ++dy) {
        if (dx || dy) painter.drawText(QRectF(area.translated(dx, dy)), shown, option);
      }
    }
  }
  if (gradientTop_.isValid() && gradientBottom_.isValid()) {
    // The gradient spans the full height of the text area, not only the glyphs.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, gradientTop_);
    gradient.setColorAt(1, gradientBottom_);
    painter.setPen(QPen(QBrush(gradient), 1));
  } else {
    painter.setPen(color.isValid() ? color : QColor(Qt::black));
  }
  painter.drawText(QRectF(area), shown, option);
  painter.restore();
}

}  // namespace vht::kit
