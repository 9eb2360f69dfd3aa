// Draws the small images of the default theme (radio buttons, check boxes, the close
// glyph) at 1x and 2x into a folder, so the pack carries crisp images for both
// scales. Runs at build time.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Fill of the checked states.
const QColor kAccent(0x3B, 0x82, 0xF6);
const QColor kRing(0x5C, 0x64, 0x70);
// Ring of the "_hot" hover variants.
const QColor kRingHot(0x9A, 0xA3, 0xAF);
// Interior of the unchecked shapes.
const QColor kFill(0x1C, 0x20, 0x27);

using Drawing = std::function<void(QPainter&)>;

bool Save(const QString& folder, const QString& name, int size, const Drawing& draw) {
  for (int scale : {1, 2}) {
    QImage image(size * scale, size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(scale, scale);
    draw(painter);
    // Painting must finish before the image is saved.
    painter.end();
    const QString file = folder + "/" + name + (scale == 2 ? "@2x.png" : ".png");
    if (!image.save(file)) return false;
  }
  return true;
}

Drawing Radio(const QColor& ring, bool on) {
  return [ring, on](QPainter& p) {
    // Inset by 0.75, half the 1.5 pen, so the stroke fits the 18-pixel image: 0.75 + 16.5 + 0.75 =
    // 18.
    const QRectF box(0.75, 0.75, 16.5, 16.5);
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(kAccent);
      p.drawEllipse(QRectF(0, 0, 18, 18));
      p.setBrush(Qt::white);
      // White dot of radius 3.6 at the center of the 18-pixel image.
      p.drawEllipse(QPointF(9, 9), 3.6, 3.6);
      return;
    }
    p.setPen(QPen(ring, 1.5));
    p.setBrush(kFill);
    p.drawEllipse(box);
  };
}

Drawing Check(const QColor& ring, bool on) {
  return [ring, on](QPainter& p) {
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(kAccent);
      p.drawRoundedRect(QRectF(0, 0, 18, 18), 4.5, 4.5);
      QPainterPath mark;
      mark.moveTo(4.6, 9.4);
      mark.lineTo(7.6, 12.3);
      mark.lineTo(13.4, 5.9);
      p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(mark);
      return;
    }
    p.setPen(QPen(ring, 1.5));
    p.setBrush(kFill);
    // Same half-pen inset as the radio ring, so the outline is not clipped at the edges.
    p.drawRoundedRect(QRectF(0.75, 0.75, 16.5, 16.5), 4, 4);
  };
}

Drawing Cross(const QColor& color) {
  return [color](QPainter& p) {
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    // The 12-pixel glyph's strokes stop 1.5 from each edge, which leaves room for the round caps
    // of the 1.6 pen.
    p.drawLine(QPointF(1.5, 1.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 1.5), QPointF(1.5, 10.5));
  };
}

}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when an image cannot be written, 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: imagegen <output folder>\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // The mkpath result is not checked; a folder that cannot be made shows up as a failed save.
  QDir().mkpath(folder);
  // The && chain stops at the first image that fails, so later images are not attempted.
  const bool ok = Save(folder, "radio_off", 18, Radio(kRing, false)) &&
                  Save(folder, "radio_off_hot", 18, Radio(kRingHot, false)) &&
                  Save(folder, "radio_on", 18, Radio(kRing, true)) &&
                  Save(folder, "check_off", 18, Check(kRing, false)) &&
                  Save(folder, "check_off_hot", 18, Check(kRingHot, false)) &&
                  Save(folder, "check_on", 18, Check(kRing, true)) &&
                  Save(folder, "close", 12, Cross(QColor(0x9A, 0xA3, 0xAF))) &&
                  Save(folder, "close_hot", 12, Cross(Qt::white));
  if (!ok) std::fprintf(stderr, "imagegen: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
