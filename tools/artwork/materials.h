// The panel's materials: the dark marble of the frame, brushed aluminium, screws, and the black
// windows cut into the metal where controls sit.
#pragma once

#include <QPainter>
#include <QRectF>
#include <cstdint>

namespace orvane::artwork {

// The dark marble of the frame at a point of the panel.
QRgb MarbleAt(double x, double y, double s);

// How a metal plate is finished: its brightness at the top and at the bottom (0-1, the light
// falls off softly downwards), the strength of its grain and its seed.
struct Finish {
  double top;
  double bottom;
  double grain;
  uint32_t seed;
};

inline constexpr Finish kAluminium{0.80, 0.64, 0.030, 11};
inline constexpr Finish kDarkAnodised{0.25, 0.16, 0.022, 23};
inline constexpr Finish kKeyPlate{0.86, 0.70, 0.026, 37};

// Brushed metal at (x, y) of a plate occupying `plate`: fine horizontal grain, one hairline per
// device row, over a soft vertical falloff and a broad sheen.
QRgb MetalAt(double x, double y, double s, const QRectF& plate, const Finish& finish);

// A raised metal plate set into the frame: its shadow on the marble, the brushed face and a
// one-pixel bevel. `plate` covers whole pixels.
void PaintPlate(QPainter& p, const QRectF& plate, const Finish& finish);

// A chrome screw head with its slot at `angle` degrees.
void PaintScrew(QPainter& p, QPointF centre, double angle);

// Screws in the four corners of a plate, `inset` from its edges.
void PaintCornerScrews(QPainter& p, const QRectF& plate, double inset, uint32_t seed);

// A black window cut into the metal: pure black inside `window` (whole pixels), a shadowed lip
// above and at the left, a light lip below and at the right.
void PaintWindow(QPainter& p, const QRectF& window);

}  // namespace orvane::artwork
