/*
 * Formats sample texts the way the launcher's panels do and puts them into labels. Every language
 * text is read from the current language of the resources.
 */
#include "tools/skinpreview/preview_samples.h"

#include "kit/box.h"
#include "kit/label.h"
#include "kit/resources.h"

namespace vht::skinpreview {
namespace {

// The percent sign goes first only when the current language code is "tr".
bool IsTurkish() { return kit::Resources::Instance().LanguageCode() == "tr"; }

}  // namespace

QString LanguageText(const char* key) { return kit::Resources::Instance().Text(key); }

QString Filled(const char* key, const QString& value) {
  QString text = LanguageText(key);
  const qsizetype at = text.indexOf(QStringLiteral("%ls"));
  // Only the first placeholder is replaced; a text with neither "%ls" nor "%s" comes back
  // unchanged.
  if (at >= 0) return text.replace(at, 3, value);
  const qsizetype plain = text.indexOf(QStringLiteral("%s"));
  return plain >= 0 ? text.replace(plain, 2, value) : text;
}

QString SizeText(double bytes) {
  constexpr double kGiB = 1073741824.0, kMiB = 1048576.0;
  // Width 5 with two decimals: 1.53 GiB gives " 1.53G", while 1023.99 MiB gives "1023.99M", the
  // widest size.
  if (bytes >= kGiB) return QString::asprintf("%5.2fG", bytes / kGiB);
  if (bytes >= kMiB) return QString::asprintf("%5.2fM", bytes / kMiB);
  return QString::asprintf("%5.2fKB", bytes / 1024.0);
}

QString ProgressText(double percent, const QString& done, const QString& total) {
  const QString number = QString::asprintf("%5.2f", percent);
  const QString share = IsTurkish() ? "%" + number : number + "%";
  return share + " (" + done + "/" + total + ")";
}

QString PercentText(int percent) {
  // arg fills "%1", so 27 gives "%27" in Turkish and "27%" otherwise.
  return IsTurkish() ? QString("%%1").arg(percent) : QString("%1%").arg(percent);
}

kit::Label* FindLabel(kit::Box* box, const char* name) {
  return box ? dynamic_cast<kit::Label*>(box->FindByName(name)) : nullptr;
}

void SetText(kit::Box* box, const char* name, const QString& text) {
  if (kit::Label* label = FindLabel(box, name)) label->SetText(text);
}

}  // namespace vht::skinpreview
