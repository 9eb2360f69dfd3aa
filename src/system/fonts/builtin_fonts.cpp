/*
 * Writes the launcher's embedded font files into a folder when they are missing, and lists or
 * removes them again. The table fixes each font's index and file name, while FontBytes maps the
 * same indices to embedded blobs, so the two must keep the same order. The overload that takes a
 * byte source lets the writer run with bytes from elsewhere.
 */
#include "system/fonts/builtin_fonts.h"

#include <fstream>

#include "base/embedded_blob.h"
#include "base/file_util.h"

VHT_DECLARE_BLOB(vht_font_loma_regular);
VHT_DECLARE_BLOB(vht_font_loma_bold);
VHT_DECLARE_BLOB(vht_font_cjk_regular);
VHT_DECLARE_BLOB(vht_font_cjk_bold);
VHT_DECLARE_BLOB(vht_font_arabic_regular);
VHT_DECLARE_BLOB(vht_font_arabic_bold);
VHT_DECLARE_BLOB(vht_font_latin_regular);
VHT_DECLARE_BLOB(vht_font_latin_bold);

namespace vht::system {
namespace {

// The indices follow BuiltinFontTable's order; any index past 7 gives empty bytes, which makes the
// writer return false.
std::string_view FontBytes(size_t index) {
  switch (index) {
    case 0: return VHT_BLOB(vht_font_loma_regular);
    case 1: return VHT_BLOB(vht_font_loma_bold);
    case 2: return VHT_BLOB(vht_font_cjk_regular);
    case 3: return VHT_BLOB(vht_font_cjk_bold);
    case 4: return VHT_BLOB(vht_font_arabic_regular);
    case 5: return VHT_BLOB(vht_font_arabic_bold);
    case 6: return VHT_BLOB(vht_font_latin_regular);
    case 7: return VHT_BLOB(vht_font_latin_bold);
  }
  return {};
}

// A file that exists but cannot be opened counts as missing and is written again.
bool Readable(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

}  // namespace

const std::vector<BuiltinFont>& BuiltinFontTable() {
  // Built once on the first call; initialization of a function-local static is thread-safe in
  // C++11 and later.
  static const std::vector<BuiltinFont> table = {
      {"LomaN.ttf", "Loma", false},
      {"LomaB.ttf", "Loma", true},
      // Noto Sans CJK comes as font collections; the names stay the launcher's own.
      {"SourceHanSansCNRegular.ttf", "Noto Sans CJK SC", false},
      {"SourceHanSansCNBold.ttf", "Noto Sans CJK SC", true},
      {"NotoSansArabic-Regular.ttf", "Noto Sans Arabic", false},
      {"NotoSansArabic-Bold.ttf", "Noto Sans Arabic", true},
      // The CJK faces lack letters of Polish, Turkish and other European languages.
      {"NotoSans-Regular.ttf", "Noto Sans", false},
      {"NotoSans-Bold.ttf", "Noto Sans", true},
  };
  return table;
}

bool WriteMissingBuiltinFonts(const std::string& folder) { return WriteMissingBuiltinFonts(folder, FontBytes); }

bool WriteMissingBuiltinFonts(const std::string& folder, const FontBytesSource& bytesOf) {
  // The result is not checked; a folder that could not be made shows up as a failed write.
  CreateDirectoryTree(folder);
  const auto& table = BuiltinFontTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string path = JoinPath(folder, table[i].fileName);
    if (Readable(path)) continue;
    const std::string_view bytes = bytesOf(i);
    // Fonts written before a failure stay in place; the fonts after it are not tried.
    if (bytes.empty() || !WriteFileAtomic(path, bytes)) return false;
  }
  return true;
}

// Paths come in table order, whether or not the files exist.
std::vector<std::string> BuiltinFontPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (const BuiltinFont& font : BuiltinFontTable()) paths.push_back(JoinPath(folder, font.fileName));
  return paths;
}

void RemoveBuiltinFontFiles(const std::string& folder) {
  for (const std::string& path : BuiltinFontPaths(folder)) {
    if (FileExists(path)) RemoveFile(path);
  }
}

// With no mode given, the result is true; with one given, "text_anti_alias" or "taa" gives true,
// and any other value, "" included, gives false.
bool TextAntiAliasFor(bool textModeGiven, const std::string& textMode) {
  return !textModeGiven || textMode == "text_anti_alias" || textMode == "taa";
}

}  // namespace vht::system
