// Progress is a label with a horizontal bar: the part of the control given by the
// value (0–100 by default) is painted with the fore colour or image (a nine-slice fore
// image is fitted to that part, so its rounded end moves along). Owned by the parent
// box; UI thread.
#pragma once

#include "kit/label.h"

namespace vht::kit {

class Progress : public Label {
 public:
  std::string_view TypeName() const override { return "Progress"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  int Value() const { return value_; }
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  // Clamped to the range.
  void SetValue(int value);

 protected:
  void PaintStateLook(QPainter& painter) override;

 private:
  int minimum_ = 0;
  int maximum_ = 100;
  int value_ = 0;
  QColor foreColor_;
  ImageRef foreImage_;
};

}  // namespace vht::kit
