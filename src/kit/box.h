// Boxes are controls that own and lay out children. Box stacks its children on top of
// each other inside its padding; HBox and VBox line them up with a gap ("childmargin"),
// share the space left by fixed and auto sizes among stretching children and align
// them on the cross axis; TabBox shows one child at a time. Children are owned here.
#pragma once

#include <memory>
#include <vector>

#include "kit/control.h"

namespace vht::kit {

class Box : public Control {
 public:
  std::string_view TypeName() const override { return "Box"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  void Attach(Window* window, Box* parent) override;

  // Takes ownership; index -1 appends. Returns the added control.
  Control* Add(std::unique_ptr<Control> child, int index = -1);
  bool RemoveAt(int index);
  void RemoveAll();
  int Count() const { return static_cast<int>(children_.size()); }
  Control* ItemAt(int index) const;
  int IndexOf(const Control* child) const;
  int ChildMargin() const { return childMargin_; }

  QSize EstimateSize(QSize available) override;
  void Arrange(const QRect& rect) override;
  void Mirror(int windowWidth) override;
  void OnArranged(bool shown) override;
  Control* FindAt(QPoint point) override;
  Control* FindByName(std::string_view name) override;
  void ForEach(const std::function<void(Control*)>& visit) override;
  void Paint(QPainter& painter) override;
  void RefreshTexts() override;

 protected:
  QRect ContentRect() const { return Rect().marginsRemoved(Padding()); }
  // Places floating children at their "pos" inside the content rectangle.
  void ArrangeFloats(const QRect& content);
  virtual void PaintChildren(QPainter& painter);
  const std::vector<std::unique_ptr<Control>>& Children() const { return children_; }

 private:
  void Retire(std::unique_ptr<Control> child);

  std::vector<std::unique_ptr<Control>> children_;
  int childMargin_ = 0;
};

// Lines children up along one axis.
class LinearBox : public Box {
 public:
  explicit LinearBox(bool horizontal) : horizontal_(horizontal) {}
  QSize EstimateSize(QSize available) override;
  void Arrange(const QRect& rect) override;
  bool IsHorizontal() const { return horizontal_; }

 protected:
  void SetHorizontal(bool horizontal) { horizontal_ = horizontal; }
  // The extent the children need along the axis (for scrolling lists).
  int ContentExtent() const { return contentExtent_; }
  // Lays the children out in `content`, shifted by `offset` along the axis.
  void ArrangeLine(const QRect& content, int offset);

 private:
  struct Item {
    Control* control;
    QSize desired;  // -1 along the axis while stretching
  };
  void ShareStretch(std::vector<Item>& items, int spare, int stretchCount) const;

  bool horizontal_;
  int contentExtent_ = 0;
};

class HBox : public LinearBox {
 public:
  HBox() : LinearBox(true) {}
  std::string_view TypeName() const override { return "HBox"; }
};

class VBox : public LinearBox {
 public:
  VBox() : LinearBox(false) {}
  std::string_view TypeName() const override { return "VBox"; }
};

class TabBox : public Box {
 public:
  std::string_view TypeName() const override { return "TabBox"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  int CurrentIndex() const { return current_; }
  bool SelectItem(int index);
  void Arrange(const QRect& rect) override;

 private:
  int current_ = 0;
};

}  // namespace vht::kit
