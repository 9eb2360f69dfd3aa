#include "ui/main/panel_texts.h"

#include "base/human_format.h"
#include "kit/resources.h"

namespace vht::ui {

QString LanguageText(const char* key) { return kit::Resources::Instance().Text(key); }

QString FilledText(const char* key, const QString& value) {
  QString text = LanguageText(key);
  for (const QString& placeholder : {QStringLiteral("%ls"), QStringLiteral("%s")}) {
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0) return text.replace(at, placeholder.size(), value);
  }
  return text;
}

QString LeftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

QString SizeText(int64_t bytes) { return QString::fromStdString(FormatSizeText(bytes)); }

QString ShareText(int64_t doneBytes, int64_t totalBytes, bool percentFirst) {
  const double percent = totalBytes > 0 ? double(doneBytes) / double(totalBytes) * 100.0 : 0.0;
  const QString number = QString::asprintf("%5.2f", percent);
  const QString share = percentFirst ? QStringLiteral("%") + number : number + QStringLiteral("%");
  return LeftToRight(share + QStringLiteral(" (") + SizeText(doneBytes) + QStringLiteral("/") +
                     SizeText(totalBytes) + QStringLiteral(")"));
}

}  // namespace vht::ui
