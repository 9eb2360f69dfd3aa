/*
 * Painting helpers shared by the image tables: look names for file names, rounded paths, vertical
 * gradient fills, layered halos, alpha changes, a radial accent glow, triangles and a stroked
 * question mark. Halo and QuestionMark wrap their pen and brush changes in save and restore, so
 * callers keep their own settings.
 */
#include "resources/imagegen/image_set.h"

namespace vht::imagegen {

const char* LookName(Look look) {
  switch (look) {
    case Look::kNormal: return "normal";
    case Look::kHot: return "hot";
    case Look::kPushed: return "pushed";
    case Look::kDisabled: return "disabled";
  }
  // Reached only for a value outside the enum; it falls back to the normal name.
  return "normal";
}

QPainterPath Rounded(const QRectF& rect, qreal radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void FillVertical(QPainter& p, const QPainterPath& path, const QColor& top, const QColor& bottom) {
  const QRectF bounds = path.boundingRect();
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  p.fillPath(path, gradient);
}

void Halo(QPainter& p, const QRectF& rect, qreal radius, const QColor& color, qreal spread) {
  // Rings drawn from the outside in; each adds a little, so the glow fades outwards.
  const int rings = std::max(1, int(spread * 2));
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = rings; i >= 1; --i) {
    const qreal grow = spread * i / rings;
    const qreal share = 1.0 - qreal(i) / (rings + 1);
    // The share runs from 1/15 for the outermost ring to 14/15 for the innermost when there are 14
    // rings. For alpha 95 the innermost ring gets int(95 × 0.871 / 14 × 3) = 17, and the stacked
    // rings build the glow near the rectangle.
    p.setBrush(WithAlpha(color, int(color.alpha() * share * share / rings * 3)));
    p.drawPath(Rounded(rect.adjusted(-grow, -grow, grow, grow), radius + grow));
  }
  p.restore();
}

QColor WithAlpha(QColor color, int alpha) {
  // Clamping keeps any computed alpha inside 0 to 255.
  color.setAlpha(std::clamp(alpha, 0, 255));
  return color;
}

void WarmGlow(QPainter& p, const QRectF& area, const QPointF& centre, qreal radius, int alpha) {
  QRadialGradient warm(centre, radius);
  warm.setColorAt(0, WithAlpha(colors::kAccent, alpha));
  // The middle stop at 0.45 uses a quarter of the alpha, with integer division, so 30 gives 7.
  warm.setColorAt(0.45, WithAlpha(colors::kAccent, alpha / 4));
  warm.setColorAt(1, WithAlpha(colors::kAccent, 0));
  p.fillRect(area, warm);
}

QPainterPath Triangle(const QPointF& a, const QPointF& b, const QPointF& c) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  return path;
}

void QuestionMark(QPainter& p, const QPointF& top, qreal size, const QColor& color, qreal width) {
  // On a grid 10 high: the hook from (-2.4, 2.2) over the top to the stem at 5.8, the
  // dot at 8.6.
  const qreal u = size / 10;
  // One grid unit is a tenth of the height. For size 9.4, u is 0.94, so the dot centre at 8.9 lies
  // about 8.37 below the top.
  auto at = [&](qreal x, qreal y) { return top + QPointF(x * u, y * u); };
  QPainterPath hook;
  hook.moveTo(at(-2.4, 2.4));
  hook.cubicTo(at(-2.4, -0.6), at(2.4, -0.6), at(2.4, 2.2));
  hook.cubicTo(at(2.4, 4.0), at(0, 4.2), at(0, 6.0));
  p.save();
  p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  // The dot's radius scales with the stroke width, at 0.62 times it.
  p.drawEllipse(at(0, 8.9), width * 0.62, width * 0.62);
  p.restore();
}

}  // namespace vht::imagegen
