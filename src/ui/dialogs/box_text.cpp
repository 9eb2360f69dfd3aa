#include "ui/dialogs/box_text.h"

#include "kit/label.h"

namespace vht::ui {

void ShowBoxText(kit::Label* label, const BoxText& text) {
  if (!label) return;
  if (!text.key.empty()) {
    label->SetTextId(text.key, true);
  } else {
    label->SetTextId({});
    label->SetUtf8Text(text.literal);
  }
}

}  // namespace vht::ui
