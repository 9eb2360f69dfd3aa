// Combo is a drop-down list: a button showing the current item and an arrow; a click
// opens the list under it, and choosing an item selects it and fires kSelect with its
// index. Items are texts or language keys. The open list takes its colours from the
// "list…color" attributes, and its entries' font, height, padding and colours from a
// shared class of global.xml ("itemclass"). Owned by the parent box; UI thread.
#pragma once

#include "kit/button.h"

namespace vht::kit {

class Combo : public Button {
 public:
  std::string_view TypeName() const override { return "Combo"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  void AddItem(const QString& text, const std::string& textId = {});
  // The entries of the open list take the look of the shared class `className`.
  void SetItemClass(const std::string& className);
  int Count() const { return static_cast<int>(items_.size()); }
  QString ItemText(int index) const;
  int CurrentIndex() const { return current_; }
  // Selects without an event; false when the index is out of range.
  bool SelectItem(int index);
  void RefreshTexts() override;
  void Activate() override { OpenList(); }

 protected:
  void OnMouseUp(QPoint point, bool inside) override;
  void PaintText(QPainter& painter) override;

 private:
  void OpenList();
  QString ListStyle(int fontHeight) const;
  struct Item {
    QString text;
    std::string textId;
  };
  std::vector<Item> items_;
  int current_ = -1;
  // The open list: ground, border, item text, and the item under the pointer.
  QColor listColor_, listBorderColor_, listTextColor_, listHotColor_, listHotTextColor_;
  std::string itemFontId_;
  int itemHeight_ = 0;
  QMargins itemPadding_{16, 7, 16, 7};
};

}  // namespace vht::kit
