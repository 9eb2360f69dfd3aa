// The fixed table of the launcher's 18 interface languages: the index stored in the
// user settings, the code that names the language file, and the key of the language's
// name. Also maps the user's locale to an index for the first start.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vht {

struct LanguageInfo {
  const char* code;
  const char* nameKey;
};

inline constexpr int kLanguageCount = 18;
inline constexpr int kJapaneseIndex = 2;  // never used as the interface language
extern const std::array<LanguageInfo, kLanguageCount> kLanguages;
// The order the settings window lists the languages in (Japanese is skipped there).
extern const std::array<int, kLanguageCount> kLanguageListOrder;

// The code of `index`; "en" for an index outside the table.
std::string LanguageCode(int index);
// The index whose code equals `code` exactly, or -1.
int LanguageIndexForCode(std::string_view code);
// The index for a Windows locale identifier; 0 for every identifier not listed.
int LanguageIndexForLcid(int lcid);
// The locale identifier of a POSIX locale name such as "de_AT.UTF-8" or "pt_BR"; a
// bare language ("de") counts as its main territory; 0 when unknown.
int LcidForLocaleName(std::string_view localeName);
// The first-start language: LanguageIndexForLcid(LcidForLocaleName(locale)).
int LanguageIndexForLocale(std::string_view localeName);

}  // namespace vht
