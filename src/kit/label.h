// Label is a control that draws a text: given directly or by language key ("textid"),
// in a font of global.xml, with a colour per state, aligned, on one line with an
// optional ellipsis or wrapped over several lines, optionally with a gradient fill
// and an outline. Owned by its parent box; UI thread.
#pragma once

#include "kit/control.h"

namespace vht::kit {

class Label : public Control {
 public:
  std::string_view TypeName() const override { return "Label"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;

  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  void SetUtf8Text(std::string_view text) { SetText(QString::fromUtf8(text.data(), qsizetype(text.size()))); }
  const std::string& TextId() const { return textId_; }
  // Shows the text of `key` in the current language. Without `force` nothing happens
  // when the key is already the one shown; with it the text is looked up again.
  void SetTextId(const std::string& key, bool force = false);
  const std::string& FontId() const { return fontId_; }
  void SetFontId(const std::string& id);
  const QColor& TextColor(ControlState state) const { return textColors_[int(state)]; }
  void SetTextColor(ControlState state, const QColor& color);
  bool IsSingleLine() const { return singleLine_; }
  // Whether a line too long for the control ends in "…" instead of being cut.
  bool HasEllipsis() const { return ellipsis_; }
  // Where the text sits in its area, before any right-to-left mirroring.
  Qt::Alignment TextAlignment() const { return align_; }
  // The font the text is drawn with (its first family and the fallbacks). A label
  // with "autoshrink" draws a text that does not fit its area in a smaller size, down to
  // "minfontsize": a line too wide, or wrapped lines too high for a fixed height; so
  // long words of some languages still fit a fixed button.
  QFont CurrentFont() const;
  // The text's area: the control less its padding and text padding.
  QRect TextRect() const;

  QSize EstimateSize(QSize available) override;
  void RefreshTexts() override;

  // The block `text` takes in `font` as drawing lays it out: its widest line and the
  // sum of its line heights, with the faces that stand in for scripts the first face
  // lacks (their lines are often higher). Lines break at "\n", and at words when
  // `wrapWidth` is above 0.
  static QSize MeasureText(const QFont& font, const QString& text, int wrapWidth);

 protected:
  void PaintText(QPainter& painter) override;
  virtual QColor CurrentTextColor() const;
  // Draws `text` in `area` with this label's alignment, direction and effects.
  void DrawText(QPainter& painter, const QRect& area, const QString& text, const QColor& color);

 private:
  QString text_;
  std::string textId_;
  std::string fontId_;
  std::array<QColor, kStateCount> textColors_;
  Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignVCenter;
  QMargins textPadding_;
  bool singleLine_ = true;
  bool ellipsis_ = false;
  bool autoShrink_ = false;
  int minFontSize_ = 10;
  QColor gradientTop_, gradientBottom_;
  QColor outlineColor_;
  int outlineWidth_ = 0;
};

}  // namespace vht::kit
