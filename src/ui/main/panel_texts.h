// The texts the main window's panels write: language texts with their value filled in,
// and the download line's share with its sizes. UI thread (they read the toolkit's
// current language).
#pragma once

#include <QString>

#include <cstdint>

namespace vht::ui {

// The current language's text of `key`.
QString LanguageText(const char* key);
// The text of `key` with its first "%ls" (or "%s") replaced by `value`.
QString FilledText(const char* key, const QString& value);
// `text` kept left to right inside a right-to-left line (a path, numbers with
// parentheses and slashes): wrapped in a left-to-right isolate.
QString LeftToRight(const QString& text);
// "%5.2fG", "%5.2fM" or "%5.2fKB" of a byte count.
QString SizeText(int64_t bytes);
// "42.50% ( 1.53G/ 3.60G)", kept left to right; with `percentFirst` (Turkish)
// "%42.50 (…)".
QString ShareText(int64_t doneBytes, int64_t totalBytes, bool percentFirst);

}  // namespace vht::ui
