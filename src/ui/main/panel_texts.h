// The texts the main window's panels write: language texts with their value filled in
// and sizes. UI thread (they read the toolkit's
// current language).
#pragma once

#include <QString>

#include <cstdint>

namespace vht::ui {

// The current language's text of `key`.
QString LanguageText(const char* key);
// The text of `key` with its first "%ls" (or "%s") replaced by `value`.
QString FilledText(const char* key, const QString& value);
// `text` as a left-to-right isolate: inside a right-to-left sentence its numbers,
// brackets and slashes keep their order (marks around it alone do not hold brackets).
QString LeftToRightIsolate(const QString& text);
// "%5.2fG", "%5.2fM" or "%5.2fKB" of a byte count.
QString SizeText(int64_t bytes);

}  // namespace vht::ui
