/*
 * Substitutes placeholders one pair at a time, in the order given, so a later pair also sees any
 * text an earlier value inserted.
 */
#include "context/prompt.h"

namespace vht {

std::string FillPlaceholders(std::string text,
                             const std::vector<std::pair<std::string, std::string>>& fill) {
  for (const auto& [placeholder, value] : fill) {
    if (placeholder.empty()) continue;
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

}  // namespace vht
