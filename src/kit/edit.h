// Edit is a single-line text field: a real QLineEdit placed over the control's
// rectangle (transparent, so the control's own background and border show), with an
// optional number-only mode, length limit, password mode and prompt text. The field
// widget belongs to the window's widget and is deleted with the control; UI thread.
#pragma once

#include <QPointer>

#include "kit/label.h"

class QLineEdit;

namespace vht::kit {

class Edit : public Label {
 public:
  ~Edit() override;
  std::string_view TypeName() const override { return "Edit"; }
  bool SetAttribute(std::string_view name, std::string_view value) override;
  void Attach(Window* window, Box* parent) override;
  void OnArranged(bool shown) override;
  void SetEnabled(bool enabled) override;
  bool IsFocusable() const override { return IsEnabled() && IsShownInTree(); }
  void OnFocus(bool focused) override;

  QString EditText() const;
  void SetEditText(const QString& text);
  QLineEdit* Field() const;

 protected:
  void PaintText(QPainter& painter) override;

 private:
  void ApplyLook();
  QPointer<QLineEdit> field_;
  bool numberOnly_ = false;
  bool password_ = false;
  int maxChars_ = 0;
  QString prompt_;
  std::string promptId_;
};

}  // namespace vht::kit
