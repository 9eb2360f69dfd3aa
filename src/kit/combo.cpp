#include "kit/combo.h"

#include <QFontMetrics>
#include <QMenu>

#include "kit/window.h"

namespace vht::kit {

bool Combo::SetAttribute(std::string_view name, std::string_view value) {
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
  if (name == "itemclass") {
    SetItemClass(std::string(value));
    return true;
  }
  return Button::SetAttribute(name, value);
}

void Combo::SetItemClass(const std::string& className) {
  const AttributeList* attributes = Resources::Instance().Class(className);
  if (!attributes) return;
  for (const auto& [name, value] : *attributes) {
    if (name == "font") {
      itemFontId_ = value;
    } else if (name == "height") {
      itemHeight_ = ParseInt(value);
    } else if (name == "textpadding") {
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
  items_.push_back({textId.empty() ? text : Resources::Instance().Text(textId), textId});
  if (current_ < 0) SelectItem(0);
}

QString Combo::ItemText(int index) const {
  return index >= 0 && index < Count() ? items_[index].text : QString();
}

bool Combo::SelectItem(int index) {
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
  if (current_ >= 0) SetText(items_[current_].text);
}

void Combo::OnMouseUp(QPoint point, bool inside) {
  Button::OnMouseUp(point, inside);
  if (inside && IsEnabled()) OpenList();
}

void Combo::OpenList() {
  Window* window = GetWindow();
  if (!window || items_.empty()) return;
  auto* menu = new QMenu(window);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QFont font = itemFontId_.empty() ? CurrentFont() : Resources::Instance().MakeFontById(itemFontId_);
  menu->setFont(font);
  menu->setMinimumWidth(Rect().width());
  menu->setLayoutDirection(window->IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  menu->setStyleSheet(ListStyle(QFontMetrics(font).height()));
  for (int i = 0; i < Count(); ++i) {
    QAction* action = menu->addAction(items_[i].text);
    action->setCheckable(true);
    action->setChecked(i == current_);
    QObject::connect(action, &QAction::triggered, menu, [this, i] {
      if (SelectItem(i)) Fire(EventType::kSelect, {}, i);
    });
  }
  menu->popup(window->mapToGlobal(Rect().bottomLeft()));
}

QString Combo::ListStyle(int fontHeight) const {
  // Only the colours the skin gives; the rest stays the platform's.
  auto rule = [](const char* property, const QColor& color) {
    return color.isValid() ? QString("%1: %2;").arg(property, color.name(QColor::HexArgb)) : QString();
  };
  QString style = "QMenu {" + rule("background-color", listColor_) + rule("color", listTextColor_);
  if (listBorderColor_.isValid()) style += "border: 1px solid " + listBorderColor_.name(QColor::HexArgb) + ";";
  // An entry as high as the class says, its text in the middle.
  const int vertical = itemHeight_ > 0 ? std::max(0, (itemHeight_ - fontHeight) / 2) : itemPadding_.top();
  style += QString("} QMenu::item { padding: %1px %2px %1px %3px; }")
               .arg(vertical)
               .arg(itemPadding_.right())
               .arg(itemPadding_.left());
  style += "QMenu::item:selected {" + rule("background-color", listHotColor_) + rule("color", listHotTextColor_) + "}";
  return style;
}

void Combo::PaintText(QPainter& painter) {
  const QRect area = TextRect();
  const int arrow = std::min(area.height(), 10);
  const bool rtl = GetWindow() && GetWindow()->IsRightToLeft();
  QRect textArea = area.adjusted(rtl ? arrow + 8 : 0, 0, rtl ? 0 : -(arrow + 8), 0);
  DrawText(painter, textArea, Text(), CurrentTextColor());
  // A chevron at the far end of the field.
  const qreal cx = rtl ? area.left() + arrow / 2.0 : area.right() - arrow / 2.0;
  const qreal cy = area.center().y() + 0.5;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(CurrentTextColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(cx - arrow / 2.0, cy - arrow / 4.0), QPointF(cx, cy + arrow / 4.0),
                                  QPointF(cx + arrow / 2.0, cy - arrow / 4.0)}));
  painter.restore();
  PaintFocusRing(painter);
}

}  // namespace vht::kit
