// The pictures of the main window's panels: the game button, the round pause, play and
// download buttons of the asset and pre-download panels, the finished mark, the page
// dots, and the icons of the community link bar (menu/).
#include <QPainterPath>

#include "resources/imagegen/image_set.h"

namespace vht::imagegen {
namespace {

using namespace colors;

// The 262x94 image holds a 246x78 plate inset 8 on each side, which leaves room for the halo's
// 7-pixel spread. Pushed moves the plate down one pixel and has no halo. Disabled draws a grey
// plate with a border and returns early.
Drawing GameButton(Look look) {
  return [look](QPainter& p) {
    const QRectF plate = QRectF(8, 8, 246, 78).translated(0, look == Look::kPushed ? 1 : 0);
    const qreal radius = 10;
    if (look == Look::kDisabled) {
      FillVertical(p, Rounded(plate, radius), QColor(0x3A, 0x3F, 0x48), QColor(0x2B, 0x2F, 0x36));
      p.setPen(QPen(QColor(0x4B, 0x52, 0x5D), 1));
      p.drawPath(Rounded(plate.adjusted(0.5, 0.5, -0.5, -0.5), radius));
      return;
    }
    // The halo is stronger when hot, at alpha 150, than when normal, at 95.
    if (look != Look::kPushed) Halo(p, plate, radius, WithAlpha(kAccent, look == Look::kHot ? 150 : 95), 7);
    QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
    // Pushed runs from darker at the top to lighter at the bottom, the reverse of the other looks,
    // so the plate looks pressed in.
    if (look == Look::kPushed) {
      fill.setColorAt(0, QColor(0xCF, 0x8E, 0x2B));
      fill.setColorAt(1, QColor(0xE0, 0xA0, 0x3C));
    } else {
      const bool hot = look == Look::kHot;
      fill.setColorAt(0, hot ? QColor(0xFF, 0xDC, 0x8E) : QColor(0xFC, 0xCF, 0x78));
      fill.setColorAt(0.55, hot ? QColor(0xF6, 0xB1, 0x46) : kAccent);
      fill.setColorAt(1, hot ? QColor(0xDC, 0x92, 0x2A) : QColor(0xC7, 0x80, 0x20));
    }
    p.fillPath(Rounded(plate, radius), fill);
    // A bright rim along the top, a darker one along the bottom.
    p.setPen(QPen(WithAlpha(QColor(0xFF, 0xF1, 0xD2), look == Look::kPushed ? 60 : 170), 1));
    p.setBrush(Qt::NoBrush);
    // Insetting by 1.5 and shrinking the radius by the same 1.5 keeps the inner rim concentric
    // with the plate's corners.
    p.drawPath(Rounded(plate.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5));
    p.setPen(QPen(WithAlpha(kAccentInk, 110), 1));
    p.drawPath(Rounded(plate.adjusted(0.5, 0.5, -0.5, -0.5), radius));
  };
}

// Disc colour for each look of the round buttons. Disabled is a neutral grey, and the final return
// covers values outside the enum.
QColor RoundFill(Look look) {
  switch (look) {
    case Look::kNormal: return kAccent;
    case Look::kHot: return kAccentHot;
    case Look::kPushed: return kAccentPushed;
    case Look::kDisabled: return QColor(0x34, 0x39, 0x42);
  }
  return kAccent;
}

enum class Glyph { kPause, kPlay, kDownload, kPrevious, kNext };

// The glyph coordinates assume the 40x40 round button centred at (20, 20). The pen and brush set
// here are the defaults that some cases then change.
void DrawGlyph(QPainter& p, Glyph glyph, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  switch (glyph) {
    case Glyph::kPause:
      p.drawRoundedRect(QRectF(14.2, 13, 4, 14), 1.2, 1.2);
      p.drawRoundedRect(QRectF(21.8, 13, 4, 14), 1.2, 1.2);
      break;
    case Glyph::kPlay:
      p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The play triangle is both filled, with the brush set above, and stroked with round joins,
      // which softens its corners.
      p.drawPath(Triangle({16, 12.5}, {28.5, 20}, {16, 27.5}));
      break;
    case Glyph::kDownload: {
      // The download arrow is drawn as outlines only: a stem, a V-shaped head and a base line.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(20, 11.5), QPointF(20, 23.5));
      p.drawPolyline(QPolygonF({QPointF(14.5, 18.5), QPointF(20, 24), QPointF(25.5, 18.5)}));
      p.drawLine(QPointF(13.5, 28.5), QPointF(26.5, 28.5));
      break;
    }
    case Glyph::kPrevious:
    case Glyph::kNext: {
      // A chevron pointing the way the carousel moves.
      const qreal tip = glyph == Glyph::kPrevious ? 16.5 : 23.5;
      const qreal back = glyph == Glyph::kPrevious ? 23.5 : 16.5;
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(back, 12.5), QPointF(tip, 20), QPointF(back, 27.5)}));
      break;
    }
  }
}

Drawing RoundButton(Glyph glyph, Look look) {
  return [glyph, look](QPainter& p) {
    // The disc spans 2 to 38. The hot look first paints a faint accent circle over the full 0 to
    // 40 cell, which leaves a thin halo around the disc.
    const QRectF circle(1, 1, 38, 38);
    if (look == Look::kHot) {
      p.setPen(Qt::NoPen);
      p.setBrush(WithAlpha(kAccent, 50));
      p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    QPainterPath disc;
    disc.addEllipse(circle.adjusted(1, 1, -1, -1));
    const QColor fill = RoundFill(look);
    // The gradient runs from 12% lighter, or 10% lighter when disabled, to 8% darker than the
    // look's fill.
    FillVertical(p, disc, fill.lighter(look == Look::kDisabled ? 110 : 112), fill.darker(108));
    DrawGlyph(p, glyph, look == Look::kDisabled ? kTextOff : kAccentInk);
  };
}

// A 40x40 accent ring with a faint tinted fill and a light tick.
Drawing FinishedMark() {
  return [](QPainter& p) {
    p.setPen(QPen(kAccent, 2));
    p.setBrush(WithAlpha(kAccent, 28));
    p.drawEllipse(QRectF(2, 2, 36, 36));
    p.setPen(QPen(kAccentLight, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(13, 20.5), QPointF(18, 25.5), QPointF(27.5, 15)}));
  };
}

// Page dots in a 20x20 cell: the filled one is a solid accent disc, the empty one a thinner faint
// ring with radius 3.8.
Drawing Dot(bool filled) {
  return [filled](QPainter& p) {
    if (filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(kAccent);
      p.drawEllipse(QPointF(10, 10), 4.5, 4.5);
      return;
    }
    p.setPen(QPen(kTextFaint, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 3.8, 3.8);
  };
}

enum class LinkIcon { kForum, kChat, kVideo, kFaq };

// The tail is a small triangle hanging below the bubble. It starts 1 pixel above the bottom edge,
// so the union joins it to the body without a gap. tailLeft puts it 5 pixels from the left edge,
// otherwise 5 from the right.
QPainterPath Bubble(const QRectF& r, bool tailLeft) {
  QPainterPath path = Rounded(r, 4);
  QPainterPath tail;
  const qreal x = tailLeft ? r.left() + 5 : r.right() - 5;
  tail.moveTo(x - 2.5, r.bottom() - 1);
  tail.lineTo(tailLeft ? x - 3 : x + 3, r.bottom() + 4.5);
  tail.lineTo(x + 3.5, r.bottom() - 1);
  return path.united(tail);
}

void DrawLinkGlyph(QPainter& p, LinkIcon icon, const QColor& color) {
  // Outlines share a 1.8-pixel round pen. The chat dots and the video triangle change the pen and
  // brush for their fills.
  const QPen line(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(line);
  p.setBrush(Qt::NoBrush);
  switch (icon) {
    case LinkIcon::kForum:
      // A board of posts: a bubble holding lines of text.
      p.drawPath(Bubble(QRectF(12, 12.5, 20, 15), true));
      p.drawLine(QPointF(16.5, 17.5), QPointF(27.5, 17.5));
      p.drawLine(QPointF(16.5, 22.0), QPointF(23.5, 22.0));
      break;
    case LinkIcon::kChat:
      p.drawPath(Bubble(QRectF(12, 13, 20, 14), true));
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      for (qreal x : {17.0, 22.0, 27.0}) p.drawEllipse(QPointF(x, 20), 1.4, 1.4);
      break;
    case LinkIcon::kVideo:
      p.drawRoundedRect(QRectF(11.5, 14, 21, 16), 3.5, 3.5);
      p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(color);
      p.drawPath(Triangle({19.5, 18.5}, {25.5, 22}, {19.5, 25.5}));
      break;
    case LinkIcon::kFaq:
      // The question mark is 17 high, centred at x 22 in the 44-pixel cell, and drawn with a
      // thicker 2.2 stroke.
      QuestionMark(p, QPointF(22, 13.4), 17, color, 2.2);
      break;
  }
}

// The 44x44 cell holds a circle from 1.5 to 42.5. Hot switches the ring, the tint and the glyph to
// accent colours.
Drawing LinkButton(LinkIcon icon, bool hot) {
  return [icon, hot](QPainter& p) {
    const QRectF circle(1.5, 1.5, 41, 41);
    p.setPen(QPen(hot ? kAccent : QColor(0x3A, 0x42, 0x4F), 1.2));
    p.setBrush(hot ? WithAlpha(kAccent, 36) : WithAlpha(Qt::white, 8));
    p.drawEllipse(circle);
    DrawLinkGlyph(p, icon, hot ? kAccentLight : kTextSoft);
  };
}

}  // namespace

// Here each path carries its own "main/" or "menu/" prefix. There are six images for each of the
// four looks, three single pictures, and a normal and a hot image for each of the four links: 35
// in all.
std::vector<ImageSpec> PanelImages() {
  std::vector<ImageSpec> images;
  for (Look look : kLooks) {
    const QString state = LookName(look);
    images.push_back({"main/btn_game_" + state, {262, 94}, GameButton(look)});
    images.push_back({"main/btn_pause_" + state, {40, 40}, RoundButton(Glyph::kPause, look)});
    images.push_back({"main/btn_continue_" + state, {40, 40}, RoundButton(Glyph::kPlay, look)});
    images.push_back({"main/btn_download_" + state, {40, 40}, RoundButton(Glyph::kDownload, look)});
    images.push_back({"main/btn_scroll_left_" + state, {40, 40}, RoundButton(Glyph::kPrevious, look)});
    images.push_back({"main/btn_scroll_right_" + state, {40, 40}, RoundButton(Glyph::kNext, look)});
  }
  images.push_back({"main/predlc_finished", {40, 40}, FinishedMark()});
  images.push_back({"main/dot_empty", {20, 20}, Dot(false)});
  images.push_back({"main/dot_filled", {20, 20}, Dot(true)});
  const std::pair<const char*, LinkIcon> links[] = {
      {"forum", LinkIcon::kForum}, {"chat", LinkIcon::kChat}, {"video", LinkIcon::kVideo}, {"faq", LinkIcon::kFaq}};
  for (const auto& [name, icon] : links) {
    images.push_back({QString("menu/") + name + "_normal", {44, 44}, LinkButton(icon, false)});
    images.push_back({QString("menu/") + name + "_hot", {44, 44}, LinkButton(icon, true)});
  }
  return images;
}

}  // namespace vht::imagegen
