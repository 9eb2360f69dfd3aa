// Contact sheets of the rendered windows for a person to look at: per language one
// sheet with the main window in its four states, the settings window at its first and
// last page, the install dialog, the pre-download confirmation and pop-up, and the
// message and option boxes; plus one overview of all languages. UI thread.
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

namespace vht::skinpreview {

// The languages of the sheets: Latin, Chinese, Arabic, Thai, Cyrillic and Turkish
// letters, right to left and left to right.
const std::vector<std::string>& SheetLanguages();

// Writes contact_<lang>.png for each sheet language and contact_sheet.png into
// `folder`, the windows drawn at `scale` device pixels per layout pixel; false when a
// window cannot be built or a file cannot be written. `startLanguage` makes a language
// current before its windows are rendered.
bool WriteContactSheets(const std::string& folder, qreal scale, bool (*startLanguage)(const std::string&));

}  // namespace vht::skinpreview
