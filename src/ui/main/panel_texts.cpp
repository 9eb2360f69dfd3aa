/*
 * Builds the panels' display strings: a language text, that text with one placeholder filled, a
 * string wrapped as a left-to-right isolate, and a byte count written as a size.
 */
#include "ui/main/panel_texts.h"

#include "base/human_format.h"
#include "kit/resources.h"

namespace vht::ui {

QString LanguageText(const char* key) { return kit::Resources::Instance().Text(key); }

QString FilledText(const char* key, const QString& value) {
  QString text = LanguageText(key);
  // Tries "%ls" before "%s" and replaces only the first match; a text with neither comes back
  // unchanged.
  for (const QString& placeholder : {QStringLiteral("%ls"), QStringLiteral("%s")}) {
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0) return text.replace(at, placeholder.size(), value);
  }
  return text;
}

QString LeftToRightIsolate(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

QString SizeText(int64_t bytes) { return QString::fromStdString(FormatSizeText(bytes)); }

}  // namespace vht::ui
