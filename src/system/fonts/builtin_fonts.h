// The fonts the skins are drawn with, carried inside the launcher: written into the
// per-user font folder when missing, removed again before a launcher update replaces
// them. The faces come from Debian's font packages (Noto Sans for Latin, Cyrillic
// and Greek, Noto Sans CJK SC for Chinese, Japanese and Korean, Noto Sans Arabic,
// Loma for Thai); the file names on disk are the launcher's own. Any thread; the caller keeps the result.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vht::system {

struct BuiltinFont {
  const char* fileName;  // name in the font folder
  const char* family;    // family name inside the file
  bool bold;
};

// In install order.
const std::vector<BuiltinFont>& BuiltinFontTable();

// The bytes of the table's font `index` as the launcher carries them; empty when it
// carries none.
using FontBytesSource = std::function<std::string_view(size_t index)>;

// Writes every built-in font whose file in `folder` cannot be opened for reading, from
// the embedded files or `bytesOf`; stops with false at the first font that has no
// bytes or cannot be written whole, so the later fonts are not written.
bool WriteMissingBuiltinFonts(const std::string& folder);
bool WriteMissingBuiltinFonts(const std::string& folder, const FontBytesSource& bytesOf);
std::vector<std::string> BuiltinFontPaths(const std::string& folder);
// Deletes the built-in font files from `folder`; failures are ignored.
void RemoveBuiltinFontFiles(const std::string& folder);

// Anti-aliased text unless a text mode was given on the command line; then only for
// "text_anti_alias" and "taa".
bool TextAntiAliasFor(bool textModeGiven, const std::string& textMode);

struct FontInstallResult {
  bool installed = false;
  bool textAntiAlias = false;
  std::string folder;  // where the files are
};

// The start-up step: writes the missing fonts into the per-user font folder, then
// applies a pending font update. Anti-aliasing stays off when the install failed.
FontInstallResult InstallBuiltinFonts(bool textModeGiven = false, const std::string& textMode = {});
// Removes the installed built-in fonts from the per-user font folder.
void RemoveBuiltinFonts();

}  // namespace vht::system
