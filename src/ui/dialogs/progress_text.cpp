#include "ui/dialogs/progress_text.h"

#include <cstdio>

#include "context/languages.h"

namespace vht::ui {

std::string DownloadShareText(double percent, const std::string& done, const std::string& total,
                              int32_t languageType) {
  const std::string code = LanguageCode(languageType);
  char number[32];
  std::snprintf(number, sizeof number, code == "tr" ? "%%%5.2f" : "%5.2f%%", percent);
  const std::string text = std::string(number) + " (" + done + "/" + total + ")";
  constexpr char kLeftToRightMark[] = "\xE2\x80\x8E";
  return code == "ar" ? kLeftToRightMark + text + kLeftToRightMark : text;
}

}  // namespace vht::ui
