// Draws the pictures of the default theme at 1x and 2x into a folder tree that mirrors
// the theme ("public/radio_on.png", "public/radio_on@2x.png", …), so the pack carries
// crisp pictures for both scales. Runs at build time:
//   imagegen <output folder> <Latin bold font file> <CJK bold font file>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

#include "resources/imagegen/image_set.h"

namespace {

using vht::imagegen::ImageSpec;

bool Save(const QString& folder, const ImageSpec& recipe) {
  for (int scale : {1, 2}) {
    QImage image(recipe.size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale, scale);
    recipe.draw(painter);
    painter.end();
    const QString file = folder + "/" + recipe.path + (scale == 2 ? "@2x.png" : ".png");
    QDir().mkpath(QFileInfo(file).path());
    if (!image.save(file)) {
      std::fprintf(stderr, "imagegen: cannot write %s\n", qPrintable(file));
      return false;
    }
  }
  return true;
}

// The family name of a font file, registered for this run; empty when unreadable.
QString Register(const char* path) {
  const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(path));
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) std::fprintf(stderr, "imagegen: cannot read the font %s\n", path);
  return families.value(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: imagegen <output folder> <Latin bold font> <CJK bold font>\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const vht::imagegen::Faces faces{Register(argv[2]), Register(argv[3])};
  if (faces.latinBold.isEmpty() || faces.cjkBold.isEmpty()) return 1;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  std::vector<ImageSpec> images = vht::imagegen::ControlImages();
  for (auto more : {vht::imagegen::PanelImages(), vht::imagegen::ArtImages(faces)}) {
    images.insert(images.end(), more.begin(), more.end());
  }
  for (const ImageSpec& recipe : images) {
    if (!Save(folder, recipe)) return 1;
  }
  return 0;
}
