#include "tools/skinpreview/preview_fonts.h"

#include <QDir>
#include <QRawFont>
#include <QStandardPaths>

#include <cstdio>

#include "kit/fonts.h"
#include "kit/label.h"
#include "kit/window.h"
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
  kit::UseBuiltinFonts(system::BuiltinFontPaths(folder), true);
  return kit::IsLogicalFamilyMapped("system");
}

int ReportUndrawableText(kit::Window& window, const std::string& skin, const std::string& lang) {
  int reported = 0;
  window.Root()->ForEach([&](kit::Control* control) {
    auto* label = dynamic_cast<kit::Label*>(control);
    if (!label || label->Text().isEmpty()) return;
    const QString missing = Undrawable(label->CurrentFont(), label->Text());
    if (missing.isEmpty()) return;
    ++reported;
    std::printf("%s [%s] %s: cannot draw \"%s\" in \"%s\"\n", skin.c_str(), lang.c_str(),
                label->Name().c_str(), missing.toStdString().c_str(), label->Text().toStdString().c_str());
  });
  return reported;
}

}  // namespace vht::skinpreview
