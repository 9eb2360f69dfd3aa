// The clickable labels: Button fires kClick when released over it or activated from
// the keyboard; Option is a button with a selected state shared by a named group (one
// selected per group and window) and its own look when selected; CheckBox is an
// option that toggles on its own. Owned by the parent box; UI thread.
#pragma once

#include "kit/label.h"

namespace vht::kit {

class Button : public Label {
 public:
  std::string_view TypeName() const override { return "Button"; }
  bool IsFocusable() const override { return IsEnabled() && IsShownInTree(); }
  void Activate() override;

 protected:
  bool IsClickable() const override { return true; }
  void PaintText(QPainter& painter) override;
};

class Option : public Button {
 public:
  std::string_view TypeName() const override { return "Option"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;

  const std::string& Group() const { return group_; }
  void SetGroup(const std::string& group) { group_ = group; }
  bool IsSelected() const { return selected_; }
  // Selecting clears the other options of the group; events fire only on a change.
  virtual void Selected(bool selected, bool fireEvents = true);
  void Activate() override;
  // Selects and focuses the group's next (or previous) shown option, as a click would.
  bool OnArrowKey(bool forward) override;

 protected:
  void OnMouseUp(QPoint point, bool inside) override;
  void PaintStateLook(QPainter& painter) override;
  QColor CurrentTextColor() const override;

 private:
  std::string group_;
  bool selected_ = false;
  std::array<ImageRef, kStateCount> selectedImages_;
  std::array<QColor, kStateCount> selectedColors_;
  QColor selectedTextColor_;
};

class CheckBox : public Option {
 public:
  std::string_view TypeName() const override { return "CheckBox"; }
  void Activate() override;

 protected:
  void OnMouseUp(QPoint point, bool inside) override;
};

}  // namespace vht::kit
