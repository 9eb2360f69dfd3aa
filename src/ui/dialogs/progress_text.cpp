/*
 * Formats a transfer share as text: the percent sign is placed by language code, and Arabic is
 * wrapped in left-to-right marks.
 */
#include "ui/dialogs/progress_text.h"

#include <cstdio>

#include "context/languages.h"

namespace vht::ui {

std::string PercentText(const std::string& number, int32_t languageType) {
  return LanguageCode(languageType) == "tr" ? "%" + number : number + "%";
}

std::string DownloadShareText(double percent, const std::string& done, const std::string& total,
                              int32_t languageType) {
  char number[32];
  // Width 5 with two decimals: 7.5 becomes " 7.50" and 100 becomes "100.00".
  std::snprintf(number, sizeof number, "%5.2f", percent);
  const std::string text = PercentText(number, languageType) + " (" + done + "/" + total + ")";
  constexpr char kLeftToRightMark[] = "\xE2\x80\x8E";
  return LanguageCode(languageType) == "ar" ? kLeftToRightMark + text + kLeftToRightMark : text;
}

}  // namespace vht::ui
