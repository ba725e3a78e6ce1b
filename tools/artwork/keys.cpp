// The keys, plates and the socket of the panel, and the window icon.
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>

#include "canvas.h"
#include "core/texts.h"
#include "lettering.h"
#include "materials.h"
#include "panel/layout.h"
#include "parts.h"
#include "shapes.h"

namespace orvane::artwork {

namespace {

namespace layout = orvane::layout;
namespace texts = orvane::texts;

// ---- Keys ------------------------------------------------------------------------------------

// A rubber key cap filling `r`: its darker sides show below and beside a top face that is matte
// grey, dished a little, with a bevel lit from above. `side` is how much of the sides shows.
void PaintRubberCap(QPainter& p, const QRectF& r, double radius, QColor top, QColor bottom,
                    double side) {
  // Painted from the back forwards: the sides fill the whole cap, the face covers most of them,
  // then the dish tints the face and the bevel outlines it. Save and restore keep the pen and
  // brush changes from the caller.
  p.save();
  p.setPen(Qt::NoPen);
  QLinearGradient sides(r.topLeft(), r.bottomLeft());
  sides.setColorAt(0.0, bottom.darker(125));
  sides.setColorAt(1.0, bottom.darker(190));
  p.setBrush(sides);
  p.drawRoundedRect(r, radius, radius);
  // The inset is uneven so that the sides show mostly below. With `side` 2 the face loses 1 pixel
  // at the left and right, 0.5 at the top and 2 at the bottom. CapCentre depends on these factors.
  const QRectF f = r.adjusted(side * 0.5, side * 0.25, -side * 0.5, -side);
  // The face's corners are tighter than the cap's: radius 3 with side 2 gives 2.2. The floor of
  // 0.5 keeps the radius positive, also after the bevel takes 0.4 off it.
  const double fr = std::max(0.5, radius - side * 0.4);
  QLinearGradient face(f.topLeft(), f.bottomLeft());
  face.setColorAt(0.0, top);
  face.setColorAt(1.0, bottom);
  p.setBrush(face);
  p.drawRoundedRect(f, fr, fr);
  // Faint black in the middle, nothing at 0.6 of the radius and faint white towards the ends make
  // the flat gradient look hollow.
  QRadialGradient dish(f.center() + QPointF(0, f.height() * 0.1),
                       std::max(f.width(), f.height()) * 0.6);
  dish.setColorAt(0.0, QColor(0, 0, 0, 18));
  dish.setColorAt(0.6, QColor(0, 0, 0, 0));
  dish.setColorAt(1.0, QColor(255, 255, 255, 20));
  p.setBrush(dish);
  p.drawRoundedRect(f, fr, fr);
  QLinearGradient bevel(f.topLeft(), f.bottomLeft());
  bevel.setColorAt(0.0, QColor(255, 255, 255, 190));
  bevel.setColorAt(0.3, QColor(255, 255, 255, 30));
  bevel.setColorAt(0.7, QColor(0, 0, 0, 10));
  bevel.setColorAt(1.0, QColor(0, 0, 0, 90));
  // Half the 0.8 pen width is 0.4, so a path inset by 0.4 keeps the stroke inside the face, its
  // outer edge on the face's own edge.
  p.setPen(QPen(QBrush(bevel), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(f.adjusted(0.4, 0.4, -0.4, -0.4), fr - 0.4, fr - 0.4);
  p.restore();
}

// A shape pressed into a key: black, with a light edge below where the cut catches the light.
void PaintPressedShape(QPainter& p, const QPainterPath& shape) {
  // The light copy goes first; the black shape then hides all of it but the sliver that sticks out
  // 0.7 below.
  p.fillPath(shape.translated(0, 0.7), QColor(255, 255, 255, 90));
  p.fillPath(shape, QColor(12, 12, 13));
}

// A shape that is lit from inside: glow, a hot core and a darker edge.
void PaintLitShape(QPainter& p, const QPainterPath& shape, QColor glow, QColor core, QColor edge) {
  const QRectF b = shape.boundingRect();
  // The glow lies under the shape and reaches past it: a dot 6.8 across gets a glow of radius 9.2.
  PaintGlow(p, b.center(), std::max(b.width(), b.height()) * 1.35, glow);
  // The hot spot sits right of and above the middle, which leaves the lower left darkest. Beyond
  // the gradient's radius the edge colour carries on, so the far side of the shape is still
  // filled.
  QRadialGradient fill(b.center() + QPointF(0.3 * b.width() / 4, -b.height() / 6),
                       std::max(b.width(), b.height()) * 0.62);
  fill.setColorAt(0.0, QColor(255, 250, 240));
  fill.setColorAt(0.45, core);
  fill.setColorAt(1.0, edge);
  p.fillPath(shape, fill);
}

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
  QPainterPath path;
  path.addPolygon(QPolygonF({a, b, c, a}));
  path.closeSubpath();
  return path;
}

const QColor kCapTop(166, 168, 172), kCapBottom(120, 122, 126);
// The Record and Play keys fill the frames of their sheets.
constexpr const layout::Sprite& kRecordSheet =
    layout::SpriteOf(layout::ControlFor(layout::Role::Record).art);
constexpr const layout::Sprite& kPlaySheet =
    layout::SpriteOf(layout::ControlFor(layout::Role::Play).art);
// KeyFace takes its size from the Record sheet for both keys, so a Play sheet of another size must
// stop the build instead of giving a cap that does not fill its frame.
static_assert(kRecordSheet.frameWidth == kPlaySheet.frameWidth &&
                  kRecordSheet.height == kPlaySheet.height,
              "Record and Play are keys of one size");
constexpr double kKeyWidth = kRecordSheet.frameWidth, kKeyHeight = kRecordSheet.height;
constexpr double kKeySide = 2.0, kSmallKeySide = 1.0;

// The middle of a cap's top face, where its symbol goes.
QPointF CapCentre(const QRectF& cap, double side) {
  // PaintRubberCap takes 0.25 of `side` off the top and all of it off the bottom, which moves the
  // face's middle up by (1 - 0.25) / 2 = 0.375 of `side`: 0.75 pixels for side 2. The left and
  // right insets are equal, so x stays.
  return cap.center() + QPointF(0, -0.375 * side);
}

// Both rectangles have the same centre, so the symbol does not jump when the key changes frame.
// Any frame other than 0 counts as lit.
QRectF KeyFace(int frame) {
  // The lit frame is the same face inside a one-pixel black outline.
  return frame == 0 ? QRectF(0, 0, kKeyWidth, kKeyHeight)
                    : QRectF(1, 1, kKeyWidth - 2, kKeyHeight - 2);
}

// Leaves a one-pixel margin on every side. The margin is even, so the callers can find the
// symbol's place from the full key size without allowing for it.
void PaintSmallKey(QPainter& p, QSizeF size) {
  PaintRubberCap(p, QRectF(QPointF(1, 1), size - QSizeF(2, 2)), 1.6, QColor(182, 184, 188),
                 QColor(136, 138, 142), kSmallKeySide);
}

}  // namespace

// A glow of `colour` around a point, fading out at `radius`.
void PaintGlow(QPainter& p, QPointF c, double radius, QColor colour) {
  QRadialGradient glow(c, radius);
  QColor mid = colour, edge = colour;
  // The hue stays and only the alpha falls: 190 at the centre, 95 at 0.4 of the radius, 0 at the
  // rim. Ending at zero exactly where the disc ends leaves no visible border.
  mid.setAlpha(colour.alpha() / 2);
  edge.setAlpha(0);
  glow.setColorAt(0.0, colour);
  glow.setColorAt(0.4, mid);
  glow.setColorAt(1.0, edge);
  Disc(p, c, radius, glow);
}

// ---- Record and Play -------------------------------------------------------------------------

void PaintRecordFrame(QPainter& p, int frame) {
  PaintRubberCap(p, KeyFace(frame), 3.0, kCapTop, kCapBottom, kKeySide);
  const QPointF c = CapCentre(KeyFace(frame), kKeySide);
  QPainterPath dot;
  dot.addEllipse(c, 3.4, 3.4);
  if (frame == 0)
    PaintPressedShape(p, dot);
  else
    PaintLitShape(p, dot, QColor(255, 30, 10, 190), QColor(255, 60, 36), QColor(170, 12, 6));
}

void PaintPlayFrame(QPainter& p, int frame) {
  PaintRubberCap(p, KeyFace(frame), 3.0, kCapTop, kCapBottom, kKeySide);
  const QPointF c = CapCentre(KeyFace(frame), kKeySide);
  const QPainterPath triangle =
      Triangle(c + QPointF(-3.4, -4.6), c + QPointF(-3.4, 4.6), c + QPointF(4.6, 0));
  if (frame == 0)
    PaintPressedShape(p, triangle);
  else
    PaintLitShape(p, triangle, QColor(40, 255, 80, 170), QColor(60, 230, 80), QColor(10, 120, 30));
}

// ---- Small keys, plates and the socket -------------------------------------------------------

void PaintMinimiseKey(QPainter& p, QSizeF size) {
  PaintSmallKey(p, size);
  const QPointF c = CapCentre(QRectF(QPointF(0, 0), size), kSmallKeySide);
  PaintPressedShape(p,
                    Triangle(c + QPointF(-3.0, -1.6), c + QPointF(3.0, -1.6), c + QPointF(0, 1.9)));
}

void PaintCloseKey(QPainter& p, QSizeF size) {
  PaintSmallKey(p, size);
  const QPointF c = CapCentre(QRectF(QPointF(0, 0), size), kSmallKeySide);
  p.save();
  // This key carries a small green lamp in place of a pressed symbol. The glow comes first, then a
  // dark disc of radius 2.9, of which the lamp of radius 2.3 leaves a ring 0.6 wide.
  PaintGlow(p, c, 5.0, QColor(60, 255, 90, 150));
  Disc(p, c, 2.9, QColor(40, 42, 46));
  // The third argument is the focal point: the brightest spot lies up and to the right while the
  // gradient still ends at the lamp's rim.
  QRadialGradient body(c, 2.3, c + QPointF(0.5, -0.7));
  body.setColorAt(0.0, QColor(236, 255, 236));
  body.setColorAt(0.45, QColor(70, 240, 100));
  body.setColorAt(1.0, QColor(10, 130, 34));
  Disc(p, c, 2.3, body);
  p.restore();
}

void PaintEjectKey(QPainter& p, QSizeF size) {
  PaintSmallKey(p, size);
  const QPointF c = CapCentre(QRectF(QPointF(0, 0), size), kSmallKeySide);
  // The triangle ends at 0.6 below the centre and the bar starts at 1.7, so 1.1 pixels of the key
  // show between them. Together they span 3.2 above to 3.2 below, centred on the cap's face.
  QPainterPath eject =
      Triangle(c + QPointF(-3.4, 0.6), c + QPointF(3.4, 0.6), c + QPointF(0, -3.2));
  eject.addRect(QRectF(c.x() - 3.4, c.y() + 1.7, 6.8, 1.5));
  PaintPressedShape(p, eject);
}

void PaintPlayKey(QPainter& p, QSizeF size) {
  PaintSmallKey(p, size);
  const QPointF c = CapCentre(QRectF(QPointF(0, 0), size), kSmallKeySide);
  PaintPressedShape(p,
                    Triangle(c + QPointF(-2.1, -3.1), c + QPointF(-2.1, 3.1), c + QPointF(3.1, 0)));
}

void PaintPresetPlate(QPainter& p, QSizeF size, const char* word) {
  // PaintField wants whole pixels, so `size` must be whole for the metal to meet the plate's edge
  // exactly.
  const QRectF plate(QPointF(1, 1), size - QSizeF(2, 2));
  PaintField(p, plate,
             [&](double x, double y, double s) { return MetalAt(x, y, s, plate, kKeyPlate); });
  p.save();
  QLinearGradient bevel(plate.topLeft(), plate.bottomLeft());
  bevel.setColorAt(0.0, QColor(255, 255, 255, 200));
  bevel.setColorAt(0.3, QColor(255, 255, 255, 30));
  bevel.setColorAt(0.7, QColor(0, 0, 0, 30));
  bevel.setColorAt(1.0, QColor(0, 0, 0, 170));
  p.setPen(QPen(QBrush(bevel), 1.0));
  p.setBrush(Qt::NoBrush);
  // Half the pen's width inwards, so the one-pixel bevel falls on the plate's outermost pixels.
  p.drawRect(plate.adjusted(0.5, 0.5, -0.5, -0.5));
  p.restore();
  const double cx = size.width() / 2.0;
  // Only the horizontal place follows `size`; the heights 10.5 and 20.0 are fixed and suit one
  // plate height.
  PaintLabel(p, texts::kArtPreset, 7.0, QPointF(cx, 10.5), Align::Centre);
  PaintLabel(p, word, 9.5, QPointF(cx, 20.0), Align::Centre);
}

void PaintSocket(QPainter& p, QSizeF size, int frame, const QImage& panel, const QRectF& under) {
  const bool lit = frame == 1;
  // The panel's own pixels come first, so what the round socket leaves uncovered matches the panel
  // around it. `panel` must have been rendered at this painter's scale, as PaintCrop does not
  // resample.
  PaintCrop(p, panel, under, QPointF(0, 0));
  const QPointF c(size.width() / 2.0, size.height() / 2.0);
  // The flange, nut and top radii follow from the size: a 40 by 40 socket gives 18.8, 15.4 and
  // about 12.6. The barrel and hole further down are fixed, so a much smaller socket would not
  // have room for them.
  const double flange = std::min(size.width(), size.height()) / 2.0 - 1.2;
  p.save();
  // Its shadow on the panel.
  QRadialGradient shadow(c + QPointF(-0.5, 1.2), flange + 1.6);
  shadow.setColorAt(0.0, QColor(0, 0, 0, 150));
  // Nearly even darkness up to 0.6 inside the flange's radius, then a fade over the last 2.2
  // pixels. For a flange of 18.8 the stop is 18.2 / 20.4 = 0.89.
  shadow.setColorAt((flange - 0.6) / (flange + 1.6), QColor(0, 0, 0, 120));
  shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
  Disc(p, c + QPointF(-0.5, 1.2), flange + 1.6, shadow);
  // The chrome flange: a turned ring whose reflections stay with the light.
  QConicalGradient chrome(c, 60.0);
  // The first and last stops share one colour because they meet at the same angle; different ones
  // would show as a hard line across the ring. The turned face below keeps to this too.
  chrome.setColorAt(0.00, QColor(250, 251, 252));
  chrome.setColorAt(0.10, QColor(150, 154, 160));
  chrome.setColorAt(0.22, QColor(226, 229, 233));
  chrome.setColorAt(0.38, QColor(92, 96, 102));
  chrome.setColorAt(0.52, QColor(210, 214, 218));
  chrome.setColorAt(0.68, QColor(84, 88, 94));
  chrome.setColorAt(0.84, QColor(200, 204, 209));
  chrome.setColorAt(1.00, QColor(250, 251, 252));
  Disc(p, c, flange, chrome);
  p.setPen(QPen(QColor(0, 0, 0, 120), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, flange - 0.4, flange - 0.4);
  // The hexagon nut: each flat lit by how it faces the light at the upper right.
  const double nut = flange - 3.4;
  const QPointF light(0.55, -0.83);
  for (int i = 0; i < 6; ++i) {
    const double a0 = 60.0 * i, a1 = 60.0 * (i + 1), mid = (a0 + a1) / 2.0;
    const QPointF n = Polar(QPointF(0, 0), 1.0, mid);
    // The dot product of the flat's outward direction and the light, cut off at 0, so flats turned
    // away all get grey 70. The light is about one unit long, so the brightest possible grey is
    // near 239 and the blue offset of 5 stays within 255. Inside the loop this number hides the
    // outer `lit` flag.
    const double lit = std::max(0.0, n.x() * light.x() + n.y() * light.y());
    const int g = static_cast<int>(std::lround(70 + 170 * lit));
    QPainterPath facet = Triangle(c, Polar(c, nut, a0), Polar(c, nut, a1));
    p.fillPath(facet, QColor(g, g + 2, g + 5));
  }
  QPainterPath hex;
  // The seventh point repeats the first and closes the outline. The brush is still NoBrush from
  // the flange's rim, so drawPath adds only the line and leaves the facets visible.
  for (int i = 0; i <= 6; ++i) {
    const QPointF v = Polar(c, nut, 60.0 * i);
    if (i == 0)
      hex.moveTo(v);
    else
      hex.lineTo(v);
  }
  p.setPen(QPen(QColor(0, 0, 0, 110), 0.6));
  p.drawPath(hex);
  // The nut's turned top face.
  const double top = nut * 0.82;
  QConicalGradient turned(c, 45.0);
  turned.setColorAt(0.00, QColor(238, 240, 243));
  turned.setColorAt(0.25, QColor(128, 132, 138));
  turned.setColorAt(0.50, QColor(220, 223, 227));
  turned.setColorAt(0.75, QColor(110, 114, 120));
  turned.setColorAt(1.00, QColor(238, 240, 243));
  Disc(p, c, top, turned);
  p.setPen(QPen(QColor(255, 255, 255, 120), 0.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, top - 0.3, top - 0.3);
  // The threaded barrel and the black hole. Lit, while a render runs: a red ring light in the
  // barrel glows onto the nut's face and down into the hole.
  const double barrel = 8.2, hole = 5.9;
  // Painted before the barrel, which then covers its middle, so the red shows only on the nut's
  // face out to that face's rim.
  if (lit) PaintGlow(p, c, top, QColor(255, 40, 20, 190));
  QRadialGradient thread(c, barrel);
  thread.setColorAt(0.0, lit ? QColor(90, 8, 0) : QColor(40, 42, 46));
  // The stop is 5.9 / 8.2 = 0.72, where the hole's edge falls. It has to stay below the next stop
  // at 0.86 if the radii change.
  thread.setColorAt(hole / barrel, lit ? QColor(200, 30, 10) : QColor(58, 61, 66));
  thread.setColorAt(0.86, lit ? QColor(255, 150, 110) : QColor(150, 154, 160));
  thread.setColorAt(1.0, lit ? QColor(210, 40, 16) : QColor(80, 83, 88));
  Disc(p, c, barrel, thread);
  p.setPen(QPen(QColor(0, 0, 0, 110), 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, (barrel + hole) / 2.0, (barrel + hole) / 2.0);
  // The darkest point is shifted up and right, so the lighter rim shows most at the lower left of
  // the hole.
  QRadialGradient pit(c + QPointF(0.4, -0.6), hole);
  pit.setColorAt(0.0, QColor(0, 0, 0));
  pit.setColorAt(0.75, lit ? QColor(40, 0, 0) : QColor(0, 0, 0));
  pit.setColorAt(1.0, lit ? QColor(150, 20, 6) : QColor(36, 38, 42));
  Disc(p, c, hole, pit);
  p.restore();
}

// ---- The window icon -------------------------------------------------------------------------

void PaintIcon(QPainter& p, int size) {
  // The panel in small: a dark stone tile with an aluminium face, a knob and a lit lamp.
  p.save();
  // Everything is laid out on a 32 by 32 grid: an icon of size 64 draws at factor 2.
  p.scale(size / 32.0, size / 32.0);
  // Inset by half the one-pixel outline, so the stroke's outer edge lies exactly on the 32-unit
  // square.
  const QRectF tile(0.5, 0.5, 31, 31);
  QLinearGradient stone(tile.topLeft(), tile.bottomRight());
  stone.setColorAt(0.0, QColor(72, 75, 79));
  stone.setColorAt(0.5, QColor(36, 38, 41));
  stone.setColorAt(1.0, QColor(16, 17, 19));
  p.setPen(QPen(QColor(0, 0, 0), 1.0));
  p.setBrush(stone);
  p.drawRoundedRect(tile, 6.0, 6.0);
  const QRectF face(3, 3, 26, 26);
  QLinearGradient metal(face.topLeft(), face.bottomLeft());
  metal.setColorAt(0.0, QColor(222, 224, 227));
  metal.setColorAt(1.0, QColor(150, 153, 158));
  p.setPen(QPen(QColor(0, 0, 0, 120), 0.8));
  p.setBrush(metal);
  p.drawRoundedRect(face, 3.5, 3.5);
  const QPointF c(15.0, 17.5);
  Disc(p, c + QPointF(-0.8, 1.2), 11.2, QColor(0, 0, 0, 90));
  // Moving to the centre, scaling and moving back shrinks the knob to 0.74 about its own middle,
  // so it stays at (15, 17.5).
  p.translate(c);
  p.scale(0.74, 0.74);
  p.translate(-c);
  PaintKnob(p, c, 45.0);
  p.restore();
  p.save();
  // The restore dropped the knob's shrinking and the icon's scale together, so the latter is set
  // again for the lamp, which is placed on the 32-unit grid.
  p.scale(size / 32.0, size / 32.0);
  const QPointF lamp(25.0, 7.5);
  PaintGlow(p, lamp, 5.0, QColor(255, 40, 20, 200));
  Disc(p, lamp, 2.9, QColor(70, 72, 77));
  QRadialGradient dome(lamp, 2.3, lamp + QPointF(0.4, -0.6));
  dome.setColorAt(0.0, QColor(255, 240, 230));
  dome.setColorAt(0.5, QColor(255, 60, 36));
  dome.setColorAt(1.0, QColor(170, 12, 6));
  Disc(p, lamp, 2.3, dome);
  p.restore();
}

}  // namespace orvane::artwork
