/*
 * A drop-down control keeps a list of items and a current index, and the button's text always
 * mirrors the current item. A release inside, or Activate, builds a fresh QMenu popup each time
 * with one checkable action per item. Choosing an action calls SelectItem and then fires kSelect
 * with the item's index. The popup's look comes from two places: a Look value that ListMenu's
 * paintEvent draws with, and a style sheet from ListStyle that gives entries their size.
 * RefreshTexts re-resolves items that carry a language key.
 */
#include "kit/combo.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include "kit/window.h"

namespace vht::kit {
namespace {

// The open list. The style sheet sizes its entries; the entries are drawn here, with
// the painter in the list's own direction, so that right to left they start at the
// right edge (a painter takes the application's direction, not the widget's).
class ListMenu : public QMenu {
 public:
  // Any invalid colour means the palette's own colour is used instead.
  struct Look {
    QColor ground, border, text, hot, hotText;
    QMargins padding;
  };
  ListMenu(QWidget* parent, Look look) : QMenu(parent), look_(std::move(look)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setLayoutDirection(layoutDirection());
    // The ground falls back to the palette's window colour.
    painter.fillRect(rect(), look_.ground.isValid() ? look_.ground : palette().window().color());
    // A column for the current entry's check mark at the start, then the text.
    const int column = fontMetrics().height();
    for (QAction* action : actions()) {
      // Entry geometry comes from QMenu, which sized it from the style sheet padding.
      const QRect entry = actionGeometry(action);
      const bool hot = action == activeAction();
      if (hot && look_.hot.isValid()) painter.fillRect(entry, look_.hot);
      // The hot text colour falls back to the normal text colour, then to the palette's text
      // colour.
      const QColor& text = hot && look_.hotText.isValid() ? look_.hotText : look_.text;
      painter.setPen(QPen(text.isValid() ? text : palette().text().color(), 1.5));
      // The start side reserves the padding plus the check column, and the end side the padding.
      // With left padding 16 and font height 14, text starts 30 px in.
      const QRect area = entry.adjusted(look_.padding.left() + column, 0, -look_.padding.right(), 0);
      painter.drawText(Visual(entry, area), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, action->text());
      // The check box sits 4 px from the entry's start and is one font height wide, mirrored like
      // the text.
      if (action->isChecked()) PaintCheckMark(painter, Visual(entry, QRect(entry.left() + 4, entry.top(), column, entry.height())));
    }
    if (look_.border.isValid()) {
      painter.setPen(look_.border);
      // Shrinking by one keeps the 1 px outline inside the widget.
      painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
  }

 private:
  // `logical`, laid out left to right inside `entry`, where the list's direction puts it.
  QRect Visual(const QRect& entry, const QRect& logical) const {
    // visualRect mirrors `logical` horizontally within `entry` for RightToLeft and returns it
    // unchanged otherwise.
    return QStyle::visualRect(layoutDirection(), entry, logical);
  }
  static void PaintCheckMark(QPainter& painter, const QRect& box) {
    const QPointF c = QRectF(box).center();
    // The mark is scaled from a fifth of the box width: a 14 px box gives u = 2.8, so the tick
    // spans about ±4.5 px around the centre.
    const qreal u = box.width() / 5.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPolyline(QPolygonF({c + QPointF(-1.6 * u, 0), c + QPointF(-0.5 * u, 1.1 * u), c + QPointF(1.6 * u, -1.2 * u)}));
    painter.restore();
  }

  Look look_;
};

}  // namespace

bool Combo::SetAttribute(std::string_view name, std::string_view value) {
  // Each of the five list colour attributes maps to its field; a match stores the colour and
  // reports the attribute as taken.
  const std::pair<const char*, QColor*> colors[] = {
      {"listbkcolor", &listColor_},        {"listbordercolor", &listBorderColor_},
      {"listtextcolor", &listTextColor_},  {"listhotcolor", &listHotColor_},
      {"listhottextcolor", &listHotTextColor_}};
  for (const auto& [attribute, color] : colors) {
    if (name == attribute) {
      *color = ColorValue(value);
      return true;
    }
  }
  // The class is applied when met, so list colour attributes before "itemclass" can be overwritten
  // by the class and those after it win.
  if (name == "itemclass") {
    SetItemClass(std::string(value));
    return true;
  }
  return Button::SetAttribute(name, value);
}

void Combo::SetItemClass(const std::string& className) {
  const AttributeList* attributes = Resources::Instance().Class(className);
  // An unknown class name changes nothing.
  if (!attributes) return;
  for (const auto& [name, value] : *attributes) {
    if (name == "font") {
      itemFontId_ = value;
    } else if (name == "height") {
      itemHeight_ = ParseInt(value);
    } else if (name == "textpadding") {
      // Only the horizontal padding is taken; the top padding (7 by default) is used only when no
      // height is set.
      const QMargins padding = ParseMargins(value);
      itemPadding_.setLeft(padding.left());
      itemPadding_.setRight(padding.right());
    } else if (name == "normaltextcolor") {
      listTextColor_ = ColorValue(value);
    } else if (name == "hottextcolor") {
      listHotTextColor_ = ColorValue(value);
    } else if (name == "hotcolor") {
      listHotColor_ = ColorValue(value);
    }
  }
}

void Combo::AddItem(const QString& text, const std::string& textId) {
  // A key is resolved to language text now; with no key the given text is kept. The first item
  // added becomes current.
  items_.push_back({textId.empty() ? text : Resources::Instance().Text(textId), textId});
  // current_ is negative only until the first item, which is selected without an event so the
  // button shows it.
  if (current_ < 0) SelectItem(0);
}

QString Combo::ItemText(int index) const {
  return index >= 0 && index < Count() ? items_[index].text : QString();
}

bool Combo::SelectItem(int index) {
  // An out-of-range index leaves current_ and the shown text unchanged.
  if (index < 0 || index >= Count()) return false;
  current_ = index;
  SetText(items_[index].text);
  return true;
}

void Combo::RefreshTexts() {
  Button::RefreshTexts();
  for (Item& item : items_) {
    if (!item.textId.empty()) item.text = Resources::Instance().Text(item.textId);
  }
  // Re-sets the button text so the current item shows in the new language.
  if (current_ >= 0) SetText(items_[current_].text);
}

void Combo::OnMouseUp(QPoint point, bool inside) {
  Button::OnMouseUp(point, inside);
  // The base fires kClick first, then the list opens.
  if (inside && IsEnabled()) OpenList();
}

void Combo::OpenList() {
  Window* window = GetWindow();
  // Nothing opens without a window to parent the menu or without items.
  if (!window || items_.empty()) return;
  auto* menu = new ListMenu(window, {listColor_, listBorderColor_, listTextColor_, listHotColor_, listHotTextColor_,
                                     itemPadding_});
  // The menu deletes itself when closed; it is built anew on each open.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // An item font id from the class overrides the combo's own font.
  const QFont font = itemFontId_.empty() ? CurrentFont() : Resources::Instance().MakeFontById(itemFontId_);
  menu->setFont(font);
  // The list is at least as wide as the combo.
  menu->setMinimumWidth(Rect().width());
  // Its direction follows the window, which ListMenu's painter then copies.
  menu->setLayoutDirection(window->IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  menu->setStyleSheet(ListStyle(QFontMetrics(font).height()));
  for (int i = 0; i < Count(); ++i) {
    QAction* action = menu->addAction(items_[i].text);
    action->setCheckable(true);
    action->setChecked(i == current_);
    // With the menu as context, the connection goes away with the menu. A successful selection
    // fires kSelect with the item index.
    QObject::connect(action, &QAction::triggered, menu, [this, i] {
      if (SelectItem(i)) Fire(EventType::kSelect, {}, i);
    });
  }
  // Rect() is mapped through the window, so the list opens under the combo's bottom-left corner.
  menu->popup(window->mapToGlobal(Rect().bottomLeft()));
}

QString Combo::ListStyle(int fontHeight) const {
  // Only the colours the skin gives; the rest stays the platform's.
  auto rule = [](const char* property, const QColor& color) {
    // HexArgb keeps the alpha channel in the colour name.
    return color.isValid() ? QString("%1: %2;").arg(property, color.name(QColor::HexArgb)) : QString();
  };
  QString style = "QMenu {" + rule("background-color", listColor_) + rule("color", listTextColor_);
  if (listBorderColor_.isValid()) style += "border: 1px solid " + listBorderColor_.name(QColor::HexArgb) + ";";
  // An entry as high as the class says, its text in the middle.
  const int vertical = itemHeight_ > 0 ? std::max(0, (itemHeight_ - fontHeight) / 2) : itemPadding_.top();
  // CSS order is top, right, bottom, left: %1 fills top and bottom.
  style += QString("} QMenu::item { padding: %1px %2px %1px %3px; }")
               .arg(vertical)
               .arg(itemPadding_.right())
               .arg(itemPadding_.left());
  // QMenu's ":selected" is the entry under the pointer or keyboard, matching the hot colours.
  style += "QMenu::item:selected {" + rule("background-color", listHotColor_) + rule("color", listHotTextColor_) + "}";
  return style;
}

void Combo::PaintText(QPainter& painter) {
  const QRect area = TextRect();
  // The arrow is at most 10 px and shrinks with a short text area.
  const int arrow = std::min(area.height(), 10);
  const bool rtl = GetWindow() && GetWindow()->IsRightToLeft();
  // Reserves the arrow plus 8 px at the end side (left when right to left). A 100 px area with a
  // 10 px arrow leaves 82 px for text.
  QRect textArea = area.adjusted(rtl ? arrow + 8 : 0, 0, rtl ? 0 : -(arrow + 8), 0);
  DrawText(painter, textArea, Text(), CurrentTextColor());
  // A chevron at the far end of the field.
  const qreal cx = rtl ? area.left() + arrow / 2.0 : area.right() - arrow / 2.0;
  const qreal cy = area.center().y() + 0.5;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(CurrentTextColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A V one arrow wide and half an arrow tall, centred on cy.
  painter.drawPolyline(QPolygonF({QPointF(cx - arrow / 2.0, cy - arrow / 4.0), QPointF(cx, cy + arrow / 4.0),
                                  QPointF(cx + arrow / 2.0, cy - arrow / 4.0)}));
  painter.restore();
  // The focus ring goes on top of text and arrow.
  PaintFocusRing(painter);
}

}  // namespace vht::kit
