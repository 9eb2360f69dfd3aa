#include "ui/dialogs/box_text.h"

#include "kit/label.h"
#include "kit/resources.h"

namespace vht::ui {

void ShowBoxText(kit::Label* label, const BoxText& text) {
  if (!label) return;
  if (!text.key.empty() && text.fill.empty()) return label->SetTextId(text.key, true);
  label->SetTextId({});
  if (text.key.empty()) return label->SetUtf8Text(text.literal);
  // A text with values in it is made once, in the language shown now.
  const std::string pattern = kit::Resources::Instance().Text(text.key).toStdString();
  label->SetUtf8Text(FillPlaceholders(pattern, text.fill));
}

}  // namespace vht::ui
