/*
 * Holds the fixed language table and maps a user's locale to a language index: a POSIX locale name
 * is cut to language and territory, looked up in kLocaleLcids for its Windows locale identifier,
 * and that identifier is looked up in kLcidLanguages for an index into kLanguages. A step that
 * finds nothing yields 0, which ends as index 0, "en".
 */
#include "context/languages.h"

#include <algorithm>
#include <utility>

namespace vht {

// The index into this array is what the settings store, so entries must keep their order.
const std::array<LanguageInfo, kLanguageCount> kLanguages = {{
    {"en", "STRING_LANG_ENGLAND"},       {"zh_CN", "STRING_LANG_CHINA"},
    {"ja", "STRING_LANG_JAPANESE"},      {"ko", "STRING_LANG_KOREAN"},
    {"zh_TW", "STRING_LANG_TAIWAN"},     {"vi", "STRING_LANG_VIETNAMESE"},
    {"fr", "STRING_LANG_FRENCH"},        {"id", "STRING_LANG_INDONESIAN"},
    {"it", "STRING_LANG_ITALIAN"},       {"es", "STRING_LANG_SPAISH"},
    {"tr", "STRING_LANG_TURKIC"},        {"th", "STRING_LANG_THAI"},
    {"pt_BR", "STRING_LANG_PORTGUESE"},  {"ar", "STRING_LANG_ARABIC"},
    {"ru", "STRING_LANG_RUSSIAN"},       {"de", "STRING_LANG_GERMAN"},
    {"pl", "STRING_LANG_POLISH"},        {"ms", "STRING_LANG_MALAY"},
}};

// Each value is an index into kLanguages, and every index from 0 to 17 appears exactly once.
const std::array<int, kLanguageCount> kLanguageListOrder = {0, 6,  15, 14, 12, 9, 8, 1,  4,
                                                            3, 7, 10, 11, 17, 5, 13, 16, 2};

namespace {

// Locale identifiers that choose a language other than English.
constexpr std::pair<int, int> kLcidLanguages[] = {
    {2052, 1},   {133124, 1}, {1041, 2},   {1042, 3},   {1028, 4},   {3076, 4},   {4100, 4},
    {5124, 4},   {197636, 4}, {1066, 5},   {1036, 6},   {1057, 7},   {1040, 8},   {2064, 8},
    {1034, 9},   {2058, 9},   {3082, 9},   {4106, 9},   {5130, 9},   {6154, 9},   {7178, 9},
    {8202, 9},   {9226, 9},   {10250, 9},  {11274, 9},  {12298, 9},  {13322, 9},  {14346, 9},
    {15370, 9},  {16394, 9},  {17418, 9},  {18442, 9},  {19466, 9},  {20490, 9},  {1055, 10},
    {1054, 11},  {1046, 12},  {2070, 12},  {2049, 13},  {3073, 13},  {4097, 13},  {5121, 13},
    {6145, 13},  {11265, 13}, {12289, 13}, {13313, 13}, {14337, 13}, {15361, 13}, {1049, 14},
    {1031, 15},  {2055, 15},  {3079, 15},  {4103, 15},  {5127, 15},  {66567, 15}, {1045, 16},
    {1086, 17},  {2110, 17},
};

// POSIX locale names and their Windows locale identifiers. The first entry of a
// language is its main territory, used for a bare language name.
constexpr std::pair<std::string_view, int> kLocaleLcids[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076},
    {"zh_SG", 4100}, {"zh_MO", 5124}, {"ja_JP", 1041}, {"ko_KR", 1042}, {"vi_VN", 1066},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"id_ID", 1057},
    {"it_IT", 1040}, {"it_CH", 2064}, {"es_ES", 3082}, {"es_MX", 2058}, {"es_GT", 4106},
    {"es_CR", 5130}, {"es_PA", 6154}, {"es_DO", 7178}, {"es_VE", 8202}, {"es_CO", 9226},
    {"es_PE", 10250}, {"es_AR", 11274}, {"es_EC", 12298}, {"es_CL", 13322}, {"es_UY", 14346},
    {"es_PY", 15370}, {"es_BO", 16394}, {"es_SV", 17418}, {"es_HN", 18442}, {"es_NI", 19466},
    {"es_PR", 20490}, {"tr_TR", 1055}, {"th_TH", 1054}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"ar_SA", 1025}, {"ar_IQ", 2049}, {"ar_EG", 3073}, {"ar_LY", 4097}, {"ar_DZ", 5121},
    {"ar_MA", 6145}, {"ar_TN", 7169}, {"ar_OM", 8193}, {"ar_YE", 9217}, {"ar_SY", 10241},
    {"ar_JO", 11265}, {"ar_LB", 12289}, {"ar_KW", 13313}, {"ar_AE", 14337}, {"ar_BH", 15361},
    {"ar_QA", 16385}, {"ru_RU", 1049}, {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079},
    {"de_LU", 4103}, {"de_LI", 5127}, {"pl_PL", 1045}, {"ms_MY", 1086}, {"ms_BN", 2110},
};

}  // namespace

std::string LanguageCode(int index) {
  return index >= 0 && index < kLanguageCount ? kLanguages[index].code : "en";
}

int LanguageIndexForCode(std::string_view code) {
  for (int i = 0; i < kLanguageCount; ++i) {
    // The match is exact and case-sensitive, so "zh_cn" or a bare "pt" yields -1.
    if (code == kLanguages[i].code) return i;
  }
  return -1;
}

int LanguageIndexForLcid(int lcid) {
  for (const auto& [id, index] : kLcidLanguages) {
    if (id == lcid) return index;
  }
  // Every identifier missing from kLcidLanguages, such as those of en_US and en_GB, ends here at
  // index 0.
  return 0;
}

int LcidForLocaleName(std::string_view name) {
  // Drops an encoding or modifier suffix: "de_AT.UTF-8" becomes "de_AT"; when neither character
  // occurs the whole name stays.
  name = name.substr(0, std::min(name.find('.'), name.find('@')));
  for (const auto& [locale, lcid] : kLocaleLcids) {
    bool exact = locale == name;
    // A name of at least two characters without a territory matches the first locale of that
    // language, so "de" takes de_DE's identifier; this is why each language's main territory is
    // listed first.
    bool bareLanguage = name.size() >= 2 && name.find('_') == std::string_view::npos &&
                        locale.substr(0, locale.find('_')) == name;
    if (exact || bareLanguage) return lcid;
  }
  // An unknown or empty name gives 0, which LanguageIndexForLcid turns into index 0.
  return 0;
}

int LanguageIndexForLocale(std::string_view localeName) {
  // Example: "de_AT.UTF-8" gives 3079, listed for index 15, so the first start picks "de".
  return LanguageIndexForLcid(LcidForLocaleName(localeName));
}

}  // namespace vht
