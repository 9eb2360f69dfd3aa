/*
 * Keeps process-wide font state: a map from logical family names to lists of real faces (the first
 * wanted, the rest fallbacks) and a text anti-alias flag. MapLogicalFamily and UseBuiltinFonts
 * fill the map. MakeFont reads both the map and the flag to build a QFont from a FontSpec, so they
 * must be set before fonts are made; QFonts built earlier keep their faces. Font files are added
 * to Qt's font database only when it lacks their face.
 */
#include "kit/fonts.h"

#include <QFontDatabase>

#include <algorithm>
#include <map>

namespace vht::kit {
namespace {

struct Faces {
  QStringList regular;
  QStringList bold;
};

// Function-local static, built on first use.
std::map<std::string, Faces>& Mapping() {
  static std::map<std::string, Faces> mapping;
  return mapping;
}

bool antiAlias = false;

// Keeps the given order and spelling, matched case-insensitively against the font database.
QStringList KnownFaces(const QStringList& faces) {
  const QStringList known = QFontDatabase::families();
  QStringList kept;
  for (const QString& face : faces) {
    if (known.contains(face, Qt::CaseInsensitive)) kept << face;
  }
  return kept;
}

// An upright face of `family` with the weight asked for.
bool HasFace(const QString& family, bool bold) {
  const QStringList styles = QFontDatabase::styles(family);
  // True when any style of the family has the asked weight and is not italic; a family the
  // database does not know has no styles and gives false.
  return std::any_of(styles.begin(), styles.end(), [&family, bold](const QString& style) {
    return QFontDatabase::bold(family, style) == bold && !QFontDatabase::italic(family, style);
  });
}

QString DefaultFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

}  // namespace

QStringList RegisterFontFiles(const std::vector<std::string>& paths) {
  QStringList families;
  for (const std::string& path : paths) {
    // A file that fails to load yields a negative id and is skipped; one file may add several
    // families.
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id >= 0) families << QFontDatabase::applicationFontFamilies(id);
  }
  return families;
}

void MapLogicalFamily(const std::string& logical, const QStringList& regular,
                      const QStringList& bold) {
  Faces faces{KnownFaces(regular), KnownFaces(bold)};
  // A mapping is kept only when both lists were given and the first face of each survives the
  // filter. Example: regular {A, B} with A unknown filters to {B}, whose front differs, so the
  // mapping is erased. With only B unknown, {A} is kept without a fallback.
  const bool complete = !regular.isEmpty() && !bold.isEmpty() && !faces.regular.isEmpty() &&
                        !faces.bold.isEmpty() && faces.regular.front() == regular.front() &&
                        faces.bold.front() == bold.front();
  if (complete) {
    Mapping()[logical] = faces;
  } else {
    Mapping().erase(logical);
  }
}

void ClearLogicalFamilies() { Mapping().clear(); }

bool IsLogicalFamilyMapped(const std::string& logical) { return Mapping().count(logical) != 0; }

void SetTextAntiAlias(bool on) { antiAlias = on; }
bool TextAntiAlias() { return antiAlias; }

QFont MakeFont(const FontSpec& style) {
  QFont font;
  // A logical name without a mapping falls back to the system's general font, not to a family
  // literally called so.
  const bool logical = style.family == "system" || style.family == "button";
  auto it = Mapping().find(style.family);
  if (it != Mapping().end()) {
    font.setFamilies(style.bold ? it->second.bold : it->second.regular);
  } else {
    font.setFamily(logical ? DefaultFamily() : QString::fromStdString(style.family));
  }
  // A size of zero or less gives 14 pixels.
  font.setPixelSize(style.size > 0 ? style.size : 14);
  font.setBold(style.bold);
  font.setUnderline(style.underline);
  font.setItalic(style.italic);
  font.setStyleStrategy(antiAlias ? QFont::PreferAntialias : QFont::NoAntialias);
  return font;
}

}  // namespace vht::kit

namespace vht::kit {

QStringList UseBuiltinFonts(const std::vector<FontFile>& files, bool antiAlias) {
  std::vector<std::string> unknown;
  for (const FontFile& file : files) {
    // A file is registered only when no upright face of its family with its weight is known yet.
    if (!HasFace(QString::fromStdString(file.family), file.bold)) unknown.push_back(file.path);
  }
  QStringList registered = RegisterFontFiles(unknown);
  // Every script from one face, so that no word mixes two designs.
  const QStringList faces = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Noto Sans Arabic"), QStringLiteral("Loma")};
  // Regular and bold share one list, and MakeFont picks the weight with setBold. If Noto Sans is
  // still unknown here, the mapping is dropped and MakeFont uses the default family.
  MapLogicalFamily("system", faces, faces);
  MapLogicalFamily("button", faces, faces);
  SetTextAntiAlias(antiAlias);
  return registered;
}

}  // namespace vht::kit
