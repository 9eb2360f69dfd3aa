/*
 * Keeps a QLineEdit in step with an Edit control. Attributes are stored on the control and pushed
 * to the field by ApplyLook. Attach creates the field once on the window, OnArranged places, clips
 * and shows it after each layout, and focus and enabled state are passed on to it. Until Attach
 * runs there is no field, so each method checks field_, and the label's text stands in for the
 * edited text. Typing reaches handlers as kTextChange, fired from the field's textChanged signal.
 */
#include "kit/edit.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "kit/list_box.h"
#include "kit/window.h"

namespace vht::kit {

// QPointer reads null once the window has already deleted the field, so the delete is then a
// no-op.
Edit::~Edit() { delete field_.data(); }

// A recognised name updates its member and falls through to ApplyLook, which does nothing before
// Attach; the stored values are applied once the field exists. Other names go to Label and skip
// ApplyLook.
bool Edit::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "numberonly") {
    numberOnly_ = ParseBool(value);
  } else if (name == "password") {
    password_ = ParseBool(value);
  } else if (name == "maxchar") {
    maxChars_ = ParseInt(value);
  } else if (name == "prompttext") {
    prompt_ = QString::fromUtf8(value.data(), qsizetype(value.size()));
  } else if (name == "prompttextid") {
    // The key is kept, and its text is resolved now in the current language.
    promptId_ = std::string(value);
    prompt_ = Resources::Instance().Text(promptId_);
  } else {
    return Label::SetAttribute(name, value);
  }
  ApplyLook();
  return true;
}

void Edit::Attach(Window* window, Box* parent) {
  Label::Attach(window, parent);
  // Runs only once, so a second Attach keeps the existing field and its text.
  if (!window || field_) return;
  field_ = new QLineEdit(window);
  field_->setFrame(false);
  field_->setText(Text());
  // Stays hidden until OnArranged has given it a geometry.
  field_->hide();
  // The initial text is set before connecting, so it fires no event. With the field as context
  // object, the connection ends when the field is deleted.
  QObject::connect(field_, &QLineEdit::textChanged, field_, [this] { Fire(EventType::kTextChange); });
  ApplyLook();
}

void Edit::ApplyLook() {
  if (!field_) return;
  field_->setFont(CurrentFont());
  field_->setEchoMode(password_ ? QLineEdit::Password : QLineEdit::Normal);
  if (maxChars_ > 0) field_->setMaxLength(maxChars_);
  // Each call installs a new validator owned by the field; without number-only mode the validator
  // is removed.
  field_->setValidator(numberOnly_ ? new QRegularExpressionValidator(
                                         QRegularExpression(QStringLiteral("[0-9]*")), field_)
                                   : nullptr);
  field_->setPlaceholderText(prompt_);
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Window, Qt::transparent);
  const QColor text = TextColor(ControlState::kNormal);
  if (text.isValid()) {
    palette.setColor(QPalette::Text, text);
    QColor prompt = text;
    // The prompt uses the text colour at 45 % opacity.
    prompt.setAlphaF(0.45f);
    palette.setColor(QPalette::PlaceholderText, prompt);
  }
  // A disabled field shows its number in the skin's disabled colour.
  const QColor disabledText = TextColor(ControlState::kDisabled);
  if (disabledText.isValid()) palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  field_->setPalette(palette);
  field_->setAutoFillBackground(false);
  field_->setAttribute(Qt::WA_TranslucentBackground);
  field_->setLayoutDirection(GetWindow() && GetWindow()->IsRightToLeft() ? Qt::RightToLeft
                                                                         : Qt::LeftToRight);
}

void Edit::OnArranged(bool shown) {
  if (!field_) return;
  // The field is a widget of its own: the lists around it, which clip what they
  // scroll, must clip it too.
  const QRect area = TextRect();
  QRect visible = area;
  for (Box* box = Parent(); box; box = box->Parent()) {
    if (dynamic_cast<ListBox*>(box)) visible &= box->Rect();
  }
  field_->setGeometry(area);
  // Example: a text area at (10, 50) of 100×20 inside a list whose rectangle ends at y 59 leaves
  // (10, 50, 100×10) visible. That is masked as (0, 0, 100×10) in the field's own coordinates.
  // When nothing is visible the mask is left unchanged, and the field is hidden below.
  if (visible == area) {
    field_->clearMask();
  } else if (!visible.isEmpty()) {
    field_->setMask(QRegion(visible.translated(-area.topLeft())));
  }
  field_->setVisible(shown && !visible.isEmpty());
}

void Edit::SetEnabled(bool enabled) {
  Label::SetEnabled(enabled);
  if (field_) field_->setEnabled(enabled);
}

void Edit::OnFocus(bool focused) {
  if (!field_) return;
  if (focused) {
    field_->setFocus(Qt::TabFocusReason);
  } else if (field_->hasFocus()) {
    field_->clearFocus();  // the field finishes its editing now
  }
}

QLineEdit* Edit::Field() const { return field_.data(); }

// Before Attach this is the label's stored text.
QString Edit::EditText() const { return field_ ? field_->text() : Text(); }

void Edit::SetEditText(const QString& text) {
  SetText(text);
  // The field emits textChanged on setText, so a changed text fires kTextChange here as well.
  if (field_) field_->setText(text);
}

// Left empty so that the label's text is not drawn underneath the field.
void Edit::PaintText(QPainter& /*painter*/) {
  // The field widget draws the text itself.
}

}  // namespace vht::kit
