#include "kit/button.h"

#include "kit/window.h"

namespace vht::kit {
namespace {

constexpr std::array<const char*, kStateCount> kStateNames = {"normal", "hot", "pushed", "disabled"};

}  // namespace

void Button::Activate() {
  if (IsEnabled()) Fire(EventType::kClick);
}

void Button::PaintText(QPainter& painter) {
  Label::PaintText(painter);
  Window* window = GetWindow();
  if (!window || !window->IsFocusVisible(this)) return;
  // The keyboard focus ring, in the accent colour of the skin.
  const auto& colors = Resources::Instance().Colors();
  auto it = colors.find("focus");
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(it == colors.end() ? QColor(Qt::white) : it->second, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(Rect()).adjusted(1, 1, -1, -1), 5, 5);
  painter.restore();
}

bool Option::SetAttribute(std::string_view name, std::string_view value) {
  const std::string v(value);
  if (name == "group") {
    group_ = v;
  } else if (name == "selected") {
    Selected(ParseBool(v), false);
  } else if (name == "selectedtextcolor") {
    selectedTextColor_ = ColorValue(v);
  } else {
    for (int s = 0; s < kStateCount; ++s) {
      if (name == std::string("selected") + kStateNames[s] + "image") {
        selectedImages_[s] = ImageRef::Parse(v);
        return true;
      }
      if (name == std::string("selected") + kStateNames[s] + "color") {
        selectedColors_[s] = ColorValue(v);
        return true;
      }
    }
    return Button::SetAttribute(name, value);
  }
  return true;
}

void Option::Selected(bool selected, bool fireEvents) {
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  if (selected && !group_.empty() && GetWindow()) {
    GetWindow()->Root()->ForEach([this, fireEvents](Control* c) {
      auto* other = dynamic_cast<Option*>(c);
      if (other && other != this && other->group_ == group_) other->Selected(false, fireEvents);
    });
  }
  if (fireEvents) Fire(selected ? EventType::kSelect : EventType::kUnselect);
}

void Option::Activate() {
  if (!IsEnabled()) return;
  Selected(true);
  Button::Activate();
}

void Option::OnMouseUp(QPoint point, bool inside) {
  if (inside && IsEnabled()) Selected(true);
  Button::OnMouseUp(point, inside);
}

void Option::PaintStateLook(QPainter& painter) {
  if (!selected_) {
    Button::PaintStateLook(painter);
    return;
  }
  const int state = int(State());
  const int normal = int(ControlState::kNormal);
  const QColor& color = selectedColors_[state].isValid() ? selectedColors_[state] : selectedColors_[normal];
  const ImageRef& image =
      selectedImages_[state].IsEmpty() ? selectedImages_[normal] : selectedImages_[state];
  if (!color.isValid() && image.IsEmpty()) {
    Button::PaintStateLook(painter);
    return;
  }
  PaintFill(painter, color);
  PaintImage(painter, image, Rect());
}

QColor Option::CurrentTextColor() const {
  if (selected_ && selectedTextColor_.isValid() && IsEnabled()) return selectedTextColor_;
  return Button::CurrentTextColor();
}

void CheckBox::Activate() {
  if (!IsEnabled()) return;
  Selected(!IsSelected());
  Button::Activate();
}

void CheckBox::OnMouseUp(QPoint point, bool inside) {
  if (inside && IsEnabled()) Selected(!IsSelected());
  Button::OnMouseUp(point, inside);
}

}  // namespace vht::kit
