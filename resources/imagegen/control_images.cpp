// The shared pictures of public/: buttons in every state, radio and check marks,
// progress and scroll bars, edit fields and drop-down lists, the caption glyphs and
// the hint mark. Rounded shapes are nine-slice pictures whose corners the skins name.
#include <QPainterPath>

#include "resources/imagegen/image_set.h"

namespace vht::imagegen {
namespace {

using namespace colors;

// The three colours of a button face: the gradient's top and bottom, and the border. An edge with
// alpha 0 makes Face skip the border.
struct Fill {
  QColor top, bottom, edge;
};

// Accent faces for primary buttons. Hot brightens the top, pushed darkens both ends, and disabled
// is a dim brown with a fully transparent edge, so a disabled primary button has no border. The
// final return is reached only for a value outside the enum and gives default colours.
Fill PrimaryFill(Look look) {
  switch (look) {
    case Look::kNormal: return {kAccentHot, kAccent, WithAlpha(kAccentLight, 150)};
    case Look::kHot: return {QColor(0xFF, 0xCC, 0x70), kAccentHot, WithAlpha(kAccentLight, 210)};
    case Look::kPushed: return {kAccentPushed, QColor(0xD6, 0x98, 0x30), WithAlpha(kAccentInk, 90)};
    case Look::kDisabled: return {QColor(0x3C, 0x33, 0x25), QColor(0x35, 0x2D, 0x21), QColor(0, 0, 0, 0)};
  }
  return {};
}

// Grey faces shared by secondary buttons and combo boxes. The normal top uses kQuietHot, so the
// face lightens towards the top. Disabled is a flat kQuietOff over the plain outline.
Fill QuietFill(Look look) {
  switch (look) {
    case Look::kNormal: return {kQuietHot, kQuiet, kOutlineHot};
    case Look::kHot: return {QColor(0x3E, 0x46, 0x52), kQuietHot, QColor(0x5A, 0x64, 0x73)};
    case Look::kPushed: return {kQuietPushed, kQuiet, kOutline};
    case Look::kDisabled: return {kQuietOff, kQuietOff, kOutline};
  }
  return {};
}

// A button face: the fill, a light line along the top edge, a hairline border.
Drawing Face(const Fill& fill, QSizeF size, qreal radius) {
  return [fill, size, radius](QPainter& p) {
    // The half-pixel inset puts the 1-pixel border on pixel centres. For 48x40 the outline runs
    // from 0.5 to 47.5 across and from 0.5 to 39.5 down.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    FillVertical(p, Rounded(r, radius), fill.top, fill.bottom);
    // Only PrimaryFill's disabled look has a transparent edge, so only that face ends after the
    // fill.
    if (fill.edge.alpha() == 0) return;
    p.setPen(QPen(fill.edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(r, radius));
  };
}

// The field's rectangle is fixed to match the 48x38 size that ControlImages gives every edit
// image. The border is kOutlineHot for hot, the accent for pushed, and kOutline for normal and
// disabled.
Drawing Field(Look look) {
  return [look](QPainter& p) {
    const QRectF r(0.5, 0.5, 47, 37);
    const QColor ground = look == Look::kDisabled ? kQuietOff : QColor(0x12, 0x15, 0x1B);
    const QColor edge = look == Look::kHot      ? kOutlineHot
                        : look == Look::kPushed ? kAccent
                                                : kOutline;
    p.setPen(QPen(edge, 1));
    p.setBrush(ground);
    p.drawPath(Rounded(r, 8));
    // A faint inner shadow under the top edge gives the field its depth.
    p.setPen(QPen(QColor(0, 0, 0, 70), 1));
    // The shadow runs from x 8 to x 40, so it stays on the straight part of the top edge between
    // the 8-pixel corners of a 48-wide field.
    p.drawLine(QPointF(8, 1.5), QPointF(40, 1.5));
  };
}

// A radio (round) or check (square) mark, on or off, in one of the looks.
Drawing Mark(Look look, bool on, bool round) {
  // Only kDisabled and kHot change colours here. Any other look, kPushed included, draws like
  // normal, and ControlImages never asks for pushed marks.
  return [look, on, round](QPainter& p) {
    const bool off = look == Look::kDisabled;
    if (on) {
      // A check gets a rounded square; a radio starts from an empty path and gets a circle. Both
      // fill the whole 18x18 cell.
      QPainterPath body = round ? QPainterPath() : Rounded(QRectF(0, 0, 18, 18), 4.5);
      if (round) body.addEllipse(QRectF(0, 0, 18, 18));
      p.fillPath(body, off ? QColor(0x4A, 0x3E, 0x2A) : look == Look::kHot ? kAccentHot : kAccent);
      const QColor ink = off ? kTextOff : kAccentInk;
      if (round) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // The radio dot sits at the cell centre (9, 9) with radius 3.8.
        p.drawEllipse(QPointF(9, 9), 3.8, 3.8);
      } else {
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(4.6, 9.4), QPointF(7.6, 12.3), QPointF(13.4, 5.9)}));
      }
      return;
    }
    // An off mark is only an outline over a dark ground. The ring is inset by 0.75, half the 1.5
    // pen, so 0.75 + 16.5 + 0.75 keeps the stroke inside 18 pixels.
    p.setPen(QPen(off ? kOutline : look == Look::kHot ? kAccent : QColor(0x5C, 0x65, 0x73), 1.5));
    p.setBrush(off ? kQuietOff : QColor(0x12, 0x15, 0x1B));
    const QRectF ring(0.75, 0.75, 16.5, 16.5);
    if (round) {
      p.drawEllipse(ring);
    } else {
      p.drawRoundedRect(ring, 4, 4);
    }
  };
}

// A radius of half the shorter side gives fully round ends: 24x8 gets radius 4 and 6x24 gets
// radius 3.
Drawing Bar(const QColor& top, const QColor& bottom, QSizeF size) {
  return [top, bottom, size](QPainter& p) {
    FillVertical(p, Rounded(QRectF(QPointF(0, 0), size), std::min(size.width(), size.height()) / 2),
                 top, bottom);
  };
}

Drawing ProgressFill() {
  return [](QPainter& p) {
    // The rectangle is fixed to the 24x8 progress image. The white line at y 0.5 lies on the first
    // pixel row, and it ends 4 pixels from each side, inside the corner radius.
    const QRectF r(0, 0, 24, 8);
    FillVertical(p, Rounded(r, 4), kAccentLight, kAccent);
    p.setPen(QPen(WithAlpha(Qt::white, 90), 1));
    p.drawLine(QPointF(4, 0.5), QPointF(20, 0.5));
  };
}

Drawing Cross(const QColor& color) {
  return [color](QPainter& p) {
    // In the 12x12 cell the diagonals span 1.5 to 10.5, which leaves room for the round caps, half
    // of the 1.6 pen, inside the image.
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, 1.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 1.5), QPointF(1.5, 10.5));
  };
}

Drawing Dash(const QColor& color) {
  return [color](QPainter& p) {
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    // The dash spans the same width as the cross, at y 6.5 near the middle of the 12-pixel cell.
    p.drawLine(QPointF(1.5, 6.5), QPointF(10.5, 6.5));
  };
}

// A gear: a ring of eight teeth around a hole, drawn as one path.
Drawing Gear(const QColor& color) {
  // Each tooth is a 3.2x3.6 rectangle reaching from 7.4 to 3.8 above the centre, rotated by i × 45
  // degrees about (8, 8). Because it reaches inside the 5.3 body, the union joins the teeth into
  // one outline before the 2.2 hole is cut.
  return [color](QPainter& p) {
    const QPointF c(8, 8);
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
      QTransform t;
      t.translate(c.x(), c.y());
      t.rotate(i * 45.0);
      teeth.addPolygon(t.map(QPolygonF(QRectF(-1.6, -7.4, 3.2, 3.6))));
    }
    QPainterPath body;
    body.addEllipse(c, 5.3, 5.3);
    QPainterPath hole;
    hole.addEllipse(c, 2.2, 2.2);
    p.fillPath(body.united(teeth).subtracted(hole), color);
  };
}

Drawing Hint(const QColor& ring, const QColor& mark) {
  return [ring, mark](QPainter& p) {
    // The ring is inset by 0.65, half its 1.3 pen, so it fits the 16x16 cell. The question mark is
    // 9.4 high, centred at x 8 with its top at y 3.6.
    p.setPen(QPen(ring, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0.65, 0.65, 14.7, 14.7));
    QuestionMark(p, QPointF(8, 3.6), 9.4, mark, 1.5);
  };
}

}  // namespace

// Every path gets the "public/" prefix through add. There are four images for each of the four
// looks, four marks for each of three looks and twelve single pictures: 40 in all.
std::vector<ImageSpec> ControlImages() {
  std::vector<ImageSpec> images;
  auto add = [&images](const QString& name, QSize size, Drawing draw) {
    images.push_back({"public/" + name, size, std::move(draw)});
  };
  for (Look look : kLooks) {
    const QString state = LookName(look);
    // Each face is drawn at the same size as its image. A combo box uses the secondary button's
    // face, only 38 high instead of 40.
    add("btn_primary_" + state, {48, 40}, Face(PrimaryFill(look), {48, 40}, 8));
    add("btn_secondary_" + state, {48, 40}, Face(QuietFill(look), {48, 40}, 8));
    add("edit_" + state, {48, 38}, Field(look));
    add("combo_" + state, {48, 38}, Face(QuietFill(look), {48, 38}, 8));
  }
  for (Look look : {Look::kNormal, Look::kHot, Look::kDisabled}) {
    // Normal marks have no suffix, so the names come out as "radio_on", "radio_on_hot" and
    // "radio_on_disabled".
    const QString suffix = look == Look::kNormal ? "" : QString("_") + LookName(look);
    add("radio_off" + suffix, {18, 18}, Mark(look, false, true));
    add("radio_on" + suffix, {18, 18}, Mark(look, true, true));
    add("check_off" + suffix, {18, 18}, Mark(look, false, false));
    add("check_on" + suffix, {18, 18}, Mark(look, true, false));
  }
  add("progress_track", {24, 8}, Bar(QColor(0x20, 0x25, 0x2E), QColor(0x2A, 0x30, 0x3A), {24, 8}));
  add("progress_fill", {24, 8}, ProgressFill());
  // With the same top and bottom colour the scroll track is a flat white at alpha 10.
  add("scroll_track", {6, 24}, Bar(WithAlpha(Qt::white, 10), WithAlpha(Qt::white, 10), {6, 24}));
  add("scroll_thumb", {6, 24}, Bar(QColor(0x55, 0x5E, 0x6B), QColor(0x4A, 0x52, 0x5E), {6, 24}));
  add("close", {12, 12}, Cross(kTextSoft));
  add("close_hot", {12, 12}, Cross(Qt::white));
  add("minimize", {12, 12}, Dash(kTextSoft));
  add("minimize_hot", {12, 12}, Dash(Qt::white));
  add("settings", {16, 16}, Gear(kTextSoft));
  add("settings_hot", {16, 16}, Gear(Qt::white));
  add("hint", {16, 16}, Hint(kTextFaint, kTextSoft));
  add("hint_hot", {16, 16}, Hint(kAccent, kAccentLight));
  return images;
}

}  // namespace vht::imagegen
