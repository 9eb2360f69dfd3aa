// The theme's art: the game's wordmark (Latin, and Chinese variants that the skins
// pick by language), the main window's night landscape, the resting picture behind the
// web views, the header of the install dialog and the channel badges. Everything is
// made from shapes here; landscapes come from a fixed seed, so every build draws the
// same picture.
#include <QFont>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <cstdint>
#include <random>

#include "resources/imagegen/image_set.h"

namespace vht::imagegen {
namespace {

using namespace colors;

// --- Wordmark -------------------------------------------------------------------

// Centre lines of the letters on a grid whose capitals are 100 high; every letter is
// stroked with the same pen and cut flat at the cap and base lines.
struct Letter {
  qreal width;
  std::vector<QPolygonF> strokes;
};

Letter LetterShape(QChar c) {
  switch (c.unicode()) {
    case 'V': return {80, {QPolygonF({{0, -10}, {40, 100}, {80, -10}})}};
    case 'A':
      return {80, {QPolygonF({{0, 110}, {40, 0}, {80, 110}}), QPolygonF({{18, 66}, {62, 66}})}};
    case 'R':
      return {72, {QPolygonF({{0, 100}, {0, 0}, {52, 0}, {70, 16}, {70, 38}, {52, 54}, {0, 54}}),
                   QPolygonF({{34, 54}, {76, 110}})}};
    case 'N': return {70, {QPolygonF({{0, 100}, {0, 0}, {70, 100}, {70, 0}})}};
    case 'H': return {70, {QPolygonF({{0, 0}, {0, 100}}), QPolygonF({{70, 0}, {70, 100}}),
                           QPolygonF({{0, 50}, {70, 50}})}};
    case 'O':
      return {80, {QPolygonF({{22, 0}, {58, 0}, {80, 22}, {80, 78}, {58, 100}, {22, 100}, {0, 78}, {0, 22},
                              {22, 0}})}};
    case 'L': return {60, {QPolygonF({{0, 0}, {0, 100}, {62, 100}})}};
    case 'T': return {76, {QPolygonF({{-4, 0}, {80, 0}}), QPolygonF({{38, 0}, {38, 100}})}};
  }
  return {60, {}};
}

constexpr qreal kStroke = 20;
constexpr qreal kGap = 16;

// Optical spacing: open pairs move closer.
qreal Kerning(QChar left, QChar right) {
  const QString pair = QString(left) + right;
  if (pair == "VA" || pair == "AV") return -24;
  if (pair == "LT") return -30;
  return 0;
}

// The wordmark as one filled path, capitals 100 high, starting at x = 0.
QPainterPath Wordmark(const QString& word) {
  QPainterPathStroker stroker;
  stroker.setWidth(kStroke);
  stroker.setJoinStyle(Qt::MiterJoin);
  stroker.setMiterLimit(3);
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath mark;
  qreal x = kStroke / 2;
  for (int i = 0; i < word.size(); ++i) {
    const QChar c = word[i];
    if (i > 0) x += Kerning(word[i - 1], c);
    const Letter letter = LetterShape(c);
    QPainterPath centre;
    for (const QPolygonF& stroke : letter.strokes) centre.addPolygon(stroke.translated(x, 0));
    QPainterPath shape = stroker.createStroke(centre);
    QPainterPath band;
    band.addRect(QRectF(x - kStroke, 0, letter.width + 2 * kStroke, 100));
    mark = mark.united(shape.intersected(band));
    x += letter.width + kStroke + kGap;
  }
  return mark.simplified();
}

QPainterPath Fit(const QPainterPath& path, const QRectF& box) {
  const QRectF bounds = path.boundingRect();
  const qreal scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
  QTransform t;
  t.translate(box.center().x(), box.center().y());
  t.scale(scale, scale);
  t.translate(-bounds.center().x(), -bounds.center().y());
  return t.map(path);
}

// Metal: a dark outline and drop shadow under a gold (or silver) gradient.
void Emboss(QPainter& p, const QPainterPath& path, bool gold) {
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = 1; i <= 5; ++i) p.fillPath(path.translated(0, i), QColor(0, 0, 0, 30));
  QPainterPathStroker outline;
  outline.setWidth(2.4);
  outline.setJoinStyle(Qt::MiterJoin);
  p.fillPath(outline.createStroke(path).united(path), QColor(0x14, 0x0C, 0x03, 210));
  const QRectF b = path.boundingRect();
  QLinearGradient fill(b.topLeft(), b.bottomLeft());
  if (gold) {
    fill.setColorAt(0, QColor(0xFF, 0xEC, 0xC0));
    fill.setColorAt(0.45, QColor(0xF3, 0xB9, 0x55));
    fill.setColorAt(1, QColor(0xC2, 0x7A, 0x1C));
  } else {
    fill.setColorAt(0, QColor(0xF4, 0xF6, 0xFA));
    fill.setColorAt(1, QColor(0x8C, 0x96, 0xA6));
  }
  p.fillPath(path, fill);
  p.restore();
}

// A thin rule with a diamond in the middle and at both ends.
void Rule(QPainter& p, qreal left, qreal right, qreal y) {
  const qreal mid = (left + right) / 2;
  p.save();
  p.setPen(QPen(WithAlpha(kAccent, 170), 1.2));
  p.drawLine(QPointF(left, y), QPointF(mid - 12, y));
  p.drawLine(QPointF(mid + 12, y), QPointF(right, y));
  p.setPen(Qt::NoPen);
  auto diamond = [&p](QPointF c, qreal r, const QColor& color) {
    p.setBrush(color);
    p.drawPolygon(QPolygonF({c + QPointF(0, -r), c + QPointF(r, 0), c + QPointF(0, r), c + QPointF(-r, 0)}));
  };
  diamond({mid, y}, 5, kAccentHot);
  diamond({left - 4, y}, 2.5, WithAlpha(kAccent, 170));
  diamond({right + 4, y}, 2.5, WithAlpha(kAccent, 170));
  p.restore();
}

// Two peaks above the word, the mark of the northern mountains.
void Peaks(QPainter& p, qreal centre, qreal base) {
  QPainterPath peaks;
  peaks.moveTo(centre - 24, base);
  peaks.lineTo(centre - 7, base - 17);
  peaks.lineTo(centre, base - 10);
  peaks.lineTo(centre + 10, base - 22);
  peaks.lineTo(centre + 26, base);
  p.save();
  p.setPen(QPen(kAccentHot, 2.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(peaks);
  p.restore();
}

// The logos are 400 × 124 and centred on x = 200.
Drawing LatinLogo(bool gold) {
  return [gold](QPainter& p) {
    Peaks(p, 200, 30);
    Emboss(p, Fit(Wordmark("VARNHOLT"), QRectF(14, 40, 372, 50)), gold);
    Rule(p, 64, 336, 110);
  };
}

Drawing ChineseLogo(const QString& family, const QString& name) {
  return [family, name](QPainter& p) {
    QFont font(family);
    font.setPixelSize(100);
    font.setBold(true);
    QPainterPath text;
    text.addText(0, 0, font, name);
    Emboss(p, Fit(text, QRectF(36, 8, 328, 68)), true);
    Rule(p, 88, 312, 90);
    p.fillPath(Fit(Wordmark("VARNHOLT"), QRectF(135, 101, 130, 17)), kAccentLight);
  };
}

// The window icon: the peaks on a dark tile, drawn on an 18-pixel grid and scaled to
// `size` (the caption band's 18, the tray's and task bar's 64, the application menu's
// largest 256).
Drawing Icon(qreal size) {
  return [size](QPainter& p) {
    p.scale(size / 18, size / 18);
    p.setPen(QPen(WithAlpha(kAccent, 140), 1));
    p.setBrush(QColor(0x1A, 0x1F, 0x28));
    p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 4, 4);
    QPainterPath peaks;
    peaks.moveTo(3.5, 13);
    peaks.lineTo(7.2, 7.6);
    peaks.lineTo(9, 9.8);
    peaks.lineTo(11.4, 5.6);
    peaks.lineTo(14.5, 13);
    p.setPen(QPen(kAccentHot, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(peaks);
  };
}

// --- Landscapes -----------------------------------------------------------------

// A mountain ridge by midpoint displacement from a fixed seed: the heights at `width`
// / 2^levels steps, between `top` and `base`.
QPolygonF Ridge(uint32_t seed, qreal width, qreal base, qreal top, int levels, qreal roughness) {
  std::mt19937 random(seed);
  auto unit = [&random] { return (random() % 20001) / 10000.0 - 1.0; };
  const int count = (1 << levels) + 1;
  std::vector<qreal> height(count, 0);
  height[0] = 0.35 + 0.3 * unit();
  height[count - 1] = 0.35 + 0.3 * unit();
  qreal spread = 0.6;
  for (int step = count - 1; step > 1; step /= 2) {
    for (int i = step / 2; i < count; i += step) {
      height[i] = (height[i - step / 2] + height[i + step / 2]) / 2 + spread * unit();
    }
    spread *= roughness;
  }
  // Stretched to the whole band; the power keeps valleys wide and peaks sharp.
  const auto [low, high] = std::minmax_element(height.begin(), height.end());
  const qreal lowest = *low, range = std::max(1e-6, *high - *low);
  QPolygonF ridge;
  for (int i = 0; i < count; ++i) {
    const qreal h = std::pow((height[i] - lowest) / range, 1.5);
    ridge << QPointF(width * i / (count - 1), base - (base - top) * h);
  }
  return ridge;
}

struct RidgeLayer {
  uint32_t seed;
  qreal base, top;
  QColor color;
  int rimAlpha;
};

void Mountains(QPainter& p, qreal width, qreal height, const std::vector<RidgeLayer>& layers) {
  for (const RidgeLayer& layer : layers) {
    const QPolygonF ridge = Ridge(layer.seed, width, layer.base, layer.top, 7, 0.55);
    QPainterPath shape;
    shape.moveTo(0, height);
    for (const QPointF& point : ridge) shape.lineTo(point);
    shape.lineTo(width, height);
    shape.closeSubpath();
    QLinearGradient fill(0, layer.top, 0, height);
    fill.setColorAt(0, layer.color);
    fill.setColorAt(1, layer.color.darker(135));
    p.fillPath(shape, fill);
    if (layer.rimAlpha > 0) {
      // Light from the horizon catches the crest.
      p.setPen(QPen(WithAlpha(kAccentLight, layer.rimAlpha), 1));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(ridge);
    }
  }
}

void Stars(QPainter& p, uint32_t seed, const QRectF& area, int count) {
  std::mt19937 random(seed);
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    const qreal x = area.left() + (random() % 10000) / 10000.0 * area.width();
    const qreal y = area.top() + (random() % 10000) / 10000.0 * area.height();
    const int alpha = 25 + int(random() % 70);
    const qreal r = 0.5 + (random() % 100) / 160.0;
    p.setBrush(QColor(0xE8, 0xEE, 0xFF, alpha));
    p.drawEllipse(QPointF(x, y), r, r);
  }
  p.restore();
}

// Night sky over a warm horizon glow at `glow`.
void Sky(QPainter& p, const QRectF& area, const QPointF& glow, qreal glowRadius) {
  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0, QColor(0x09, 0x0C, 0x11));
  sky.setColorAt(0.5, QColor(0x12, 0x19, 0x24));
  sky.setColorAt(1, QColor(0x1A, 0x20, 0x2A));
  p.fillRect(area, sky);
  WarmGlow(p, area, glow, glowRadius, 58);
}

void Vignette(QPainter& p, const QRectF& area) {
  QRadialGradient shade(area.center(), std::hypot(area.width(), area.height()) / 2);
  shade.setColorAt(0.55, QColor(0, 0, 0, 0));
  shade.setColorAt(1, QColor(0, 0, 0, 110));
  p.fillRect(area, shade);
}

Drawing MainBackground() {
  return [](QPainter& p) {
    const QRectF all(0, 0, 1340, 750);
    p.setClipPath(Rounded(all, 10));
    p.fillRect(all, kGround);
    Sky(p, QRectF(0, 0, 1340, 330), QPointF(960, 262), 520);
    Stars(p, 7, QRectF(0, 32, 1340, 150), 90);
    Mountains(p, 1340, 750,
              {{11, 262, 112, QColor(0x1F, 0x27, 0x35), 70},
               {23, 292, 178, QColor(0x16, 0x1C, 0x26), 30},
               {37, 318, 238, QColor(0x10, 0x14, 0x1B), 0}});
    // The lower rows sit on a calm, even ground.
    QLinearGradient floor(0, 300, 0, 750);
    floor.setColorAt(0, QColor(0x0E, 0x11, 0x16, 0));
    floor.setColorAt(0.25, QColor(0x0E, 0x11, 0x16, 235));
    floor.setColorAt(1, QColor(0x0B, 0x0D, 0x11));
    p.fillRect(QRectF(0, 300, 1340, 450), floor);
    Vignette(p, all);
    // Caption band and link bar: a shade darker, each with a hairline.
    p.fillRect(QRectF(0, 0, 1340, 30), QColor(0, 0, 0, 70));
    p.fillRect(QRectF(0, 30, 1340, 1), WithAlpha(Qt::white, 12));
    p.fillRect(QRectF(0, 694, 1340, 56), QColor(0, 0, 0, 60));
    p.fillRect(QRectF(0, 694, 1340, 1), WithAlpha(Qt::white, 12));
  };
}

// The resting pictures behind the web views and the pre-download column, shown until a
// page has loaded: each a quiet night of its own.
enum class Rest { kValley, kAurora, kBeacon };

void RestGround(QPainter& p, const QRectF& all, const QPointF& glow, qreal glowRadius) {
  p.setClipPath(Rounded(all, 10));
  QLinearGradient ground(all.topLeft(), all.bottomLeft());
  ground.setColorAt(0, QColor(0x16, 0x1C, 0x26));
  ground.setColorAt(1, QColor(0x0F, 0x12, 0x18));
  p.fillRect(all, ground);
  WarmGlow(p, all, glow, glowRadius, 52);
}

// Curtains of light: thin vertical slices, bright at their lower edge and fading
// upwards, whose edge and height wave slowly across the picture.
void Aurora(QPainter& p, const QRectF& all) {
  struct Curtain {
    qreal base, wave, height, phase, glow;
  };
  const Curtain curtains[] = {{0.52, 0.10, 0.34, 0.0, 60}, {0.40, 0.07, 0.22, 2.1, 38}};
  const qreal w = all.width(), h = all.height();
  p.setPen(Qt::NoPen);
  for (const Curtain& c : curtains) {
    for (qreal x = 0; x < w; x += 1) {
      const qreal t = x / w * 2 * M_PI;
      const qreal bottom = h * (c.base + c.wave * std::sin(t * 1.3 + c.phase) + 0.03 * std::sin(t * 4.1 + c.phase));
      const qreal top = bottom - h * c.height * (0.75 + 0.25 * std::sin(t * 2.3 + c.phase * 1.7));
      const int alpha = int(c.glow * (0.55 + 0.45 * std::sin(t * 3.7 + c.phase)));
      QLinearGradient light(x, top, x, bottom);
      light.setColorAt(0, WithAlpha(kAccentLight, 0));
      light.setColorAt(0.85, WithAlpha(kAccent, alpha));
      light.setColorAt(1, WithAlpha(kAccentLight, 0));
      p.fillRect(QRectF(x, top, 1, bottom - top), light);
    }
  }
}

// The peaks of the wordmark, large and faint, as a mark on the column.
void Beacon(QPainter& p, const QPointF& centre, qreal size) {
  QPainterPath peaks;
  peaks.moveTo(centre + QPointF(-size, size * 0.45));
  peaks.lineTo(centre + QPointF(-size * 0.3, -size * 0.25));
  peaks.lineTo(centre + QPointF(0, size * 0.05));
  peaks.lineTo(centre + QPointF(size * 0.42, -size * 0.45));
  peaks.lineTo(centre + QPointF(size * 1.05, size * 0.45));
  p.setPen(QPen(WithAlpha(kAccentHot, 110), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(peaks);
  p.setPen(QPen(WithAlpha(kAccentLight, 40), 1));
  p.drawLine(centre + QPointF(-size * 1.3, size * 0.62), centre + QPointF(size * 1.3, size * 0.62));
}

Drawing RestPicture(Rest kind, QSizeF size, uint32_t seed) {
  return [kind, size, seed](QPainter& p) {
    const QRectF all(QPointF(0, 0), size);
    const qreal w = size.width(), h = size.height();
    switch (kind) {
      case Rest::kValley:
        RestGround(p, all, QPointF(w * 0.7, h * 0.62), w * 0.55);
        Stars(p, seed, QRectF(0, 0, w, h * 0.45), 28);
        Mountains(p, w, h, {{seed + 1, h * 0.8, h * 0.42, QColor(0x1E, 0x26, 0x33), 50},
                            {seed + 2, h * 0.92, h * 0.66, QColor(0x13, 0x18, 0x20), 0}});
        break;
      case Rest::kAurora:
        RestGround(p, all, QPointF(w * 0.25, h * 0.1), w * 0.6);
        Stars(p, seed, QRectF(0, 0, w, h * 0.7), 36);
        Aurora(p, all);
        Mountains(p, w, h, {{seed + 1, h * 1.0, h * 0.8, QColor(0x11, 0x15, 0x1C), 30}});
        break;
      case Rest::kBeacon:
        RestGround(p, all, QPointF(w * 0.5, h * 0.3), w * 0.7);
        Stars(p, seed, QRectF(0, 0, w, h * 0.55), 22);
        Beacon(p, QPointF(w * 0.5, h * 0.3), w * 0.2);
        break;
    }
  };
}

// The install dialog's header: the same night, narrower, with the window's top corners.
Drawing DialogHeader(QSizeF size, uint32_t seed) {
  return [size, seed](QPainter& p) {
    const QRectF all(QPointF(0, 0), size);
    QPainterPath clip = Rounded(all.adjusted(1, 1, -1, 12), 11);
    p.setClipPath(clip.intersected(Rounded(all.adjusted(1, 1, -1, 0), 0)));
    Sky(p, all, QPointF(size.width() * 0.72, size.height()), size.width() * 0.6);
    Stars(p, seed, QRectF(0, 8, size.width(), size.height() * 0.45), 30);
    Mountains(p, size.width(), size.height(),
              {{seed + 1, size.height() * 0.95, size.height() * 0.42, QColor(0x1D, 0x25, 0x32), 55},
               {seed + 2, size.height() * 1.05, size.height() * 0.66, QColor(0x15, 0x1A, 0x23), 0}});
    QLinearGradient fade(0, size.height() * 0.6, 0, size.height());
    fade.setColorAt(0, QColor(0x0E, 0x11, 0x16, 0));
    fade.setColorAt(1, kGround);
    p.fillRect(all, fade);
  };
}

Drawing Badge(const QString& family, const QString& text, bool clock) {
  return [family, text, clock](QPainter& p) {
    const QRectF plate(1, 1, 50, 62);
    p.setPen(QPen(kAccent, 1.5));
    p.setBrush(QColor(0x14, 0x18, 0x1F, 220));
    p.drawRoundedRect(plate, 6, 6);
    if (clock) {
      p.setPen(QPen(kAccentLight, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(26, 32), 13, 13);
      p.drawPolyline(QPolygonF({QPointF(26, 24), QPointF(26, 32), QPointF(32, 36)}));
      return;
    }
    QFont font(family);
    font.setPixelSize(22);
    font.setBold(true);
    QPainterPath label;
    label.addText(0, 0, font, text);
    p.fillPath(Fit(label, QRectF(8, 20, 36, 24)), kAccentLight);
  };
}

}  // namespace

std::vector<ImageSpec> ArtImages(const Faces& faces) {
  return {
      {"main/logo", {400, 124}, LatinLogo(true)},
      {"main/logo_zh_CN", {400, 124}, ChineseLogo(faces.cjkBold, QStringLiteral(u"瓦恩霍尔特"))},
      {"main/logo_zh_TW", {400, 124}, ChineseLogo(faces.cjkBold, QStringLiteral(u"瓦恩霍爾特"))},
      {"main/logo_channel", {400, 124}, LatinLogo(false)},
      {"main/icon", {18, 18}, Icon(18)},
      {"main/app_icon", {64, 64}, Icon(64)},
      {"main/app_icon_256", {256, 256}, Icon(256)},
      {"main/badge_age", {52, 64}, Badge(faces.latinBold, QStringLiteral("12+"), false)},
      {"main/badge_playtime", {52, 64}, Badge(faces.latinBold, QString(), true)},
      {"main/background", {1340, 750}, MainBackground()},
      {"main/webview_rest", {490, 305}, RestPicture(Rest::kValley, {490, 305}, 51)},
      {"main/webview_rest_second", {490, 305}, RestPicture(Rest::kAurora, {490, 305}, 61)},
      {"main/column_rest", {305, 305}, RestPicture(Rest::kBeacon, {305, 305}, 91)},
      {"setup/header", {584, 150}, DialogHeader({584, 150}, 71)},
      {"predlc/header", {580, 140}, DialogHeader({580, 140}, 83)},
  };
}

}  // namespace vht::imagegen
