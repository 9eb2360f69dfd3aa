#include "tools/skinpreview/text_fit.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

#include <set>

#include "kit/box.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/list_box.h"
#include "kit/window.h"
#include "tools/skinpreview/preview_fonts.h"

namespace vht::skinpreview {
namespace {

constexpr qreal kUnbounded = 1 << 20;

std::string Px(int value) { return std::to_string(value) + " px"; }

// The room the text gets: a drop-down list keeps the end of its field for the arrow.
QRect TextArea(const kit::Label& label) {
  QRect area = label.TextRect();
  if (dynamic_cast<const kit::Combo*>(&label)) {
    const int arrow = std::min(area.height(), 10) + 8;
    area.setWidth(area.width() - arrow);
  }
  return area;
}

// The text laid out as the label draws it: the block's size and, placed in `area` by
// the vertical alignment, the ink of its glyphs (from every face the lines use).
struct Block {
  QSize size;
  QRectF ink;
};

Block LayOut(const kit::Label& label, const QRect& area) {
  QString text = label.Text();
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, label.CurrentFont());
  QTextOption option;
  option.setWrapMode(label.IsSingleLine() ? QTextOption::NoWrap : QTextOption::WordWrap);
  layout.setTextOption(option);
  qreal height = 0, width = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line is laid out only once it has a width; unwrapped lines get all they need.
    line.setLineWidth(label.IsSingleLine() ? kUnbounded : area.width());
    line.setPosition(QPointF(0, height));
    height += line.height();
    width = std::max(width, line.naturalTextWidth());
  }
  layout.endLayout();
  QRectF ink;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QRawFont face = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) ink |= face.boundingRect(glyphs[i]).translated(positions[i]);
  }
  const Qt::Alignment align = label.TextAlignment();
  const qreal top = align & Qt::AlignTop      ? area.top()
                    : align & Qt::AlignBottom ? area.bottom() + 1 - height
                                              : area.top() + (area.height() - height) / 2;
  return {QSize(int(std::ceil(width)), int(std::ceil(height))), ink.translated(0, top)};
}

void CheckBlock(const kit::Label& label, const QRect& area, std::vector<std::string>* problems) {
  const Block block = LayOut(label, area);
  if (label.IsSingleLine()) {
    if (!label.HasEllipsis() && block.size.width() > area.width()) {
      problems->push_back("cut off: needs " + Px(block.size.width()) + ", has " + Px(area.width()));
    }
  } else {
    if (block.size.width() > area.width()) {
      problems->push_back("a word is wider than the control: needs " + Px(block.size.width()) + ", has " +
                          Px(area.width()));
    }
    if (block.size.height() > area.height()) {
      problems->push_back("lines cut off: need " + Px(block.size.height()) + ", have " + Px(area.height()));
    }
  }
  // A single line may be higher than its area (the faces for Arabic and Thai have
  // tall lines), but its glyphs, marks above and below included, must stay inside the
  // control, where the drawing is clipped.
  const QRect& rect = label.Rect();
  if (block.ink.top() < rect.top() || block.ink.bottom() > rect.bottom() + 1) {
    problems->push_back("glyphs cut at the top or bottom: ink " + std::to_string(int(std::floor(block.ink.top()))) +
                        ".." + std::to_string(int(std::ceil(block.ink.bottom()))) + ", control " +
                        std::to_string(rect.top()) + ".." + std::to_string(rect.bottom() + 1));
  }
}

// A control must not stick out of a box around it, except along the axis a list
// scrolls: from that list outwards, it may be anywhere along that axis.
void CheckInside(const kit::Label& label, std::vector<std::string>* problems) {
  const QRect& rect = label.Rect();
  bool scrollsAcross = false, scrollsAlong = false;
  for (const kit::Box* box = label.Parent(); box; box = box->Parent()) {
    if (const auto* list = dynamic_cast<const kit::ListBox*>(box)) {
      (list->IsHorizontal() ? scrollsAcross : scrollsAlong) = true;
    }
    QRect room = box->Rect();
    if (scrollsAcross) {
      room.setLeft(std::min(room.left(), rect.left()));
      room.setRight(std::max(room.right(), rect.right()));
    }
    if (scrollsAlong) {
      room.setTop(std::min(room.top(), rect.top()));
      room.setBottom(std::max(room.bottom(), rect.bottom()));
    }
    if (!room.contains(rect)) {
      const std::string name = box->Name().empty() ? std::string(box->TypeName()) : box->Name();
      problems->push_back("sticks out of " + name);
      return;
    }
  }
}

}  // namespace

std::vector<std::string> TextFitProblems(const kit::Label& label) {
  std::vector<std::string> problems;
  if (label.Text().isEmpty()) return problems;
  const QRect area = TextArea(label);
  if (area.width() <= 0 || area.height() <= 0) {
    problems.push_back("no room for the text: " + std::to_string(label.Rect().width()) + " x " + std::to_string(label.Rect().height()));
    return problems;
  }
  CheckBlock(label, area, &problems);
  CheckInside(label, &problems);
  return problems;
}

std::vector<std::string> CheckShownTexts(kit::Window& window) {
  window.LayoutNow();
  std::vector<std::string> lines;
  window.Root()->ForEach([&lines](kit::Control* control) {
    auto* label = dynamic_cast<kit::Label*>(control);
    // An edit draws its text with its own field widget.
    if (!label || label->Text().isEmpty() || !label->IsShownInTree() || dynamic_cast<kit::Edit*>(label)) {
      return;
    }
    std::vector<std::string> problems = TextFitProblems(*label);
    const QString missing = UndrawableCharacters(*label);
    if (!missing.isEmpty()) problems.push_back("no glyph for \"" + missing.toStdString() + "\"");
    const std::string title = !label->Name().empty()   ? label->Name()
                              : !label->TextId().empty() ? label->TextId()
                                                         : std::string(label->TypeName());
    for (const std::string& problem : problems) {
      lines.push_back(title + " \"" + label->Text().toStdString() + "\": " + problem);
    }
  });
  return lines;
}

std::vector<std::string> CheckPreview(Preview& preview) {
  kit::Window& window = *preview.window;
  std::vector<std::string> lines = CheckShownTexts(window);
  std::set<std::string> seen(lines.begin(), lines.end());
  for (const TextVariants& variants : preview.variants) {
    std::vector<std::pair<kit::Label*, QString>> labels;
    window.Root()->ForEach([&](kit::Control* control) {
      auto* label = dynamic_cast<kit::Label*>(control);
      if (label && label->Name() == variants.control && label->IsShownInTree()) labels.emplace_back(label, label->Text());
    });
    for (const QString& text : variants.texts) {
      for (auto& [label, original] : labels) label->SetText(text);
      for (std::string& line : CheckShownTexts(window)) {
        if (seen.insert(line).second) lines.push_back(std::move(line));
      }
    }
    for (auto& [label, original] : labels) label->SetText(original);
  }
  window.LayoutNow();
  return lines;
}

}  // namespace vht::skinpreview
