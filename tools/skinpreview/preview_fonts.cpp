#include "tools/skinpreview/preview_fonts.h"

#include <QDir>
#include <QRawFont>
#include <QStandardPaths>

#include "kit/fonts.h"
#include "kit/label.h"
#include "system/fonts/builtin_fonts.h"

namespace vht::skinpreview {
namespace {

bool NeedsNoGlyph(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format;
}

// The characters of `text` that no face of `font` has.
QString Undrawable(const QFont& font, const QString& text) {
  QStringList faces = font.families();
  if (faces.isEmpty()) faces << font.family();
  QString missing;
  for (char32_t c : text.toUcs4()) {
    if (NeedsNoGlyph(c)) continue;
    bool drawable = false;
    // Each face on its own: the font database would otherwise fill gaps from any
    // installed font, which the player's machine may not have.
    for (const QString& face : faces) {
      QFont single(font);
      single.setFamilies({face});
      const QRawFont raw = QRawFont::fromFont(single);
      if (raw.isValid() && raw.familyName() == face && raw.supportsCharacter(c)) {
        drawable = true;
        break;
      }
    }
    if (!drawable) missing += QString::fromUcs4(&c, 1);
  }
  return missing;
}

}  // namespace

bool SetUpBuiltinFonts() {
  const std::string folder =
      (QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/varnholt-skinpreview/fonts")
          .toStdString();
  if (!system::WriteMissingBuiltinFonts(folder)) return false;
  std::vector<kit::FontFile> files;
  for (const system::BuiltinFont& font : system::BuiltinFontTable()) {
    files.push_back({folder + "/" + font.fileName, font.family, font.bold});
  }
  kit::UseBuiltinFonts(files, true);
  return kit::IsLogicalFamilyMapped("system");
}

QString UndrawableCharacters(const kit::Label& label) { return Undrawable(label.CurrentFont(), label.Text()); }

}  // namespace vht::skinpreview
