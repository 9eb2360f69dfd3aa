// Contact sheets of the rendered windows for a person to look at: per language one
// sheet with the main window in its four states, the settings window at its first and
// last page, the install dialog, the pre-download confirmation and pop-up, and the
// message and option boxes; plus one overview of all languages. UI thread.
#pragma once

#include <QImage>
#include <QString>

#include <string>
#include <vector>

namespace vht::skinpreview {

// One picture of a sheet with the caption above it.
struct SheetTile {
  QString caption;
  QImage image;
};

// The tiles in rows under `title`, drawn at `scale` device pixels per layout pixel.
QImage ComposeSheet(std::vector<SheetTile> tiles, const QString& title, qreal scale);
// Writes `image` to `path` and prints the path; false (with a message) when it cannot.
bool SaveImage(const QImage& image, const std::string& path);

// The languages of the sheets: Latin, Chinese, Arabic, Thai, Cyrillic and Turkish
// letters, right to left and left to right.
const std::vector<std::string>& SheetLanguages();

// Writes contact_<lang>.png for each sheet language and contact_sheet.png into
// `folder`, the windows drawn at `scale` device pixels per layout pixel; false when a
// window cannot be built or a file cannot be written. `startLanguage` makes a language
// current before its windows are rendered.
bool WriteContactSheets(const std::string& folder, qreal scale, bool (*startLanguage)(const std::string&));

}  // namespace vht::skinpreview
