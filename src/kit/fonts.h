// Fonts of the skins: the declarations of global.xml (id → family, size, style), the
// mapping of the logical families "system" and "button" to real faces with their
// fallback faces, and the anti-alias switch. UI thread; process-wide state owned here.
#pragma once

#include <QFont>
#include <QStringList>

#include <string>
#include <vector>

namespace vht::kit {

struct FontSpec {
  std::string family;  // "system", "button" or a real family name
  int size = 14;       // pixels at 100 %
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

// Registers font files with the toolkit; returns the family names they hold.
QStringList RegisterFontFiles(const std::vector<std::string>& paths);

// Maps a logical family to faces: the first is the face asked for, the others are
// fallbacks for scripts the first cannot draw. A face that the font database does not
// know is dropped; a mapping whose first face is unknown is not kept, so the default
// family is used instead.
void MapLogicalFamily(const std::string& logical, const QStringList& regular,
                      const QStringList& bold);
void ClearLogicalFamilies();
bool IsLogicalFamilyMapped(const std::string& logical);

void SetTextAntiAlias(bool on);
bool TextAntiAlias();

QFont MakeFont(const FontSpec& style);

// A built-in font file and the face it holds.
struct FontFile {
  std::string path;
  std::string family;
  bool bold = false;
};

// Registers the launcher's built-in font files whose face the font database does not
// know yet, and maps "system" and "button" to them: Latin, Cyrillic and Greek first,
// then the faces for Chinese, Japanese and Korean, Arabic and Thai. The files sit in the
// per-user font folder, which the system's font configuration normally lists already;
// parsing them again (the CJK faces take tens of milliseconds) would only delay the
// first window. Returns the families registered.
QStringList UseBuiltinFonts(const std::vector<FontFile>& files, bool antiAlias);

}  // namespace vht::kit
