/*
 * Rewrites the desktop menu entry only when the platform layer reports that the current one is out
 * of date for this executable. The icon comes from the pack's largest PNG, scaled to each size in
 * kDesktopIconSizes and encoded back to PNG bytes. Those bytes go to WriteDesktopEntry together
 * with the executable's path.
 */
#include "ui/entry/desktop_entry_upkeep.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "kit/resources.h"
#include "platform/desktop_entry.h"

namespace vht::ui {
namespace {

// The largest drawing of the icon in the pack; the smaller sizes are scaled from it.
constexpr char kIconImage[] = "main/app_icon_256.png";

std::string PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::vector<platform::DesktopIcon> DrawIcons() {
  const QImage source = kit::Resources::Instance().Image(kIconImage, 1.0).toImage();
  std::vector<platform::DesktopIcon> icons;
  // A missing or unreadable image gives no icons, which KeepDesktopEntry reports as a failure
  // without writing anything.
  if (source.isNull()) return icons;
  for (int size : platform::kDesktopIconSizes) {
    // KeepAspectRatio turns a square source into an exact size-by-size icon; a source that is not
    // square is fitted inside that box.
    icons.push_back({size, PngOf(source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation))});
  }
  return icons;
}

}  // namespace

void KeepDesktopEntry() {
  const std::string executable = ExecutablePath();
  if (platform::IsDesktopEntryCurrent(executable)) return;
  const std::vector<platform::DesktopIcon> icons = DrawIcons();
  if (icons.empty() || !platform::WriteDesktopEntry(executable, icons)) {
    std::fputs("launcher: the application menu entry could not be written\n", stderr);
  }
}

}  // namespace vht::ui
