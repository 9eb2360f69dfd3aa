// The pictures of the default theme as a table: each names its file below the theme
// folder, its size in layout pixels and a drawing made with QPainter in those pixels,
// so that the generator can paint it at 1x and 2x alike. Built and used by the
// generator's main thread only.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <functional>
#include <vector>

namespace vht::imagegen {

using Drawing = std::function<void(QPainter&)>;

struct ImageSpec {
  QString path;  // below the theme folder, without ".png": "public/radio_on"
  QSize size;    // layout pixels
  Drawing draw;
};

// Families of the font files handed to the generator (for glyph outlines in logos).
struct Faces {
  QString latinBold;
  QString cjkBold;
};

// The four looks of a control, in the order of the skins' state names.
enum class Look { kNormal, kHot, kPushed, kDisabled };
const char* LookName(Look look);
inline constexpr Look kLooks[] = {Look::kNormal, Look::kHot, Look::kPushed, Look::kDisabled};

// The theme's colours; global.xml names the same values for texts and fills.
namespace colors {
inline const QColor kGround(0x0E, 0x11, 0x16);
inline const QColor kSurface(0x17, 0x1B, 0x22);
inline const QColor kSurfaceHigh(0x1F, 0x24, 0x2D);
inline const QColor kOutline(0x2C, 0x33, 0x3E);
inline const QColor kOutlineHot(0x45, 0x4E, 0x5C);
inline const QColor kText(0xF3, 0xEF, 0xE7);
inline const QColor kTextSoft(0xBA, 0xC0, 0xCA);
inline const QColor kTextFaint(0x7F, 0x87, 0x94);
inline const QColor kTextOff(0x55, 0x5C, 0x67);
inline const QColor kAccent(0xE8, 0xA5, 0x3A);
inline const QColor kAccentHot(0xF4, 0xBA, 0x56);
inline const QColor kAccentPushed(0xC9, 0x8B, 0x26);
inline const QColor kAccentLight(0xFF, 0xDE, 0x9E);
inline const QColor kAccentInk(0x2B, 0x1A, 0x06);  // text and glyphs on the accent
inline const QColor kQuiet(0x2A, 0x30, 0x39);
inline const QColor kQuietHot(0x34, 0x3B, 0x46);
inline const QColor kQuietPushed(0x23, 0x28, 0x30);
inline const QColor kQuietOff(0x1C, 0x20, 0x27);
}  // namespace colors

QPainterPath Rounded(const QRectF& rect, qreal radius);
// Fills `path` with a vertical gradient over its bounds.
void FillVertical(QPainter& p, const QPainterPath& path, const QColor& top, const QColor& bottom);
// A soft halo around a rounded rectangle: rings of falling opacity over `spread` pixels.
void Halo(QPainter& p, const QRectF& rect, qreal radius, const QColor& color, qreal spread);
QColor WithAlpha(QColor color, int alpha);
// A warm glow of the accent around `centre`, fading out at `radius`.
void WarmGlow(QPainter& p, const QRectF& area, const QPointF& centre, qreal radius, int alpha);
// A closed triangle through three points.
QPainterPath Triangle(const QPointF& a, const QPointF& b, const QPointF& c);
// A question mark drawn as a hook and a dot, `size` high, its top centre at `top`.
void QuestionMark(QPainter& p, const QPointF& top, qreal size, const QColor& color, qreal width);

std::vector<ImageSpec> ControlImages();            // public/: buttons, fields, marks
std::vector<ImageSpec> PanelImages();              // main/ and menu/: icon buttons, link bar
std::vector<ImageSpec> ArtImages(const Faces& faces);  // logos and backgrounds

}  // namespace vht::imagegen
