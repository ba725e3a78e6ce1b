#include "materials.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "canvas.h"
#include "noise.h"

namespace orvane::artwork {

namespace {
constexpr uint32_t kMarbleSeed = 1977;
}  // namespace

QRgb MarbleAt(double x, double y, double s) {
  // A cloudy dark ground, crossed by warped veins of two sizes, with a fine crystalline speckle.
  const double cloud = Fbm(x / 41.0, y / 41.0, kMarbleSeed, 5);
  const double warp = Fbm(x / 26.0 + 7.3, y / 26.0 - 3.1, kMarbleSeed + 1, 5);
  const double t = (x * 0.62 + y * 0.78) / 23.0 + warp * 2.4;
  const double vein = std::pow(1.0 - std::abs(std::sin(t * std::numbers::pi)), 18.0);
  const double strength = 0.55 + 0.45 * Fbm(x / 60.0 - 4.0, y / 60.0 + 2.0, kMarbleSeed + 2, 3);
  const double warp2 = Fbm(x / 11.0 - 11.0, y / 11.0 + 5.0, kMarbleSeed + 3, 4);
  const double t2 = (-x * 0.71 + y * 0.70) / 13.0 + warp2 * 1.7;
  const double vein2 = std::pow(1.0 - std::abs(std::sin(t2 * std::numbers::pi)), 40.0);
  const auto ix = static_cast<int32_t>(std::floor(x * s)),
             iy = static_cast<int32_t>(std::floor(y * s));
  const double speck = Signed(ix, iy, kMarbleSeed + 4);
  const double sparkle = Unit(ix, iy, kMarbleSeed + 5) > 0.985 ? 14.0 : 0.0;
  // Broad, faint drifts of lighter stone, which give the slab its depth.
  const double drift = std::pow(1.0 - std::abs(std::sin((t * 0.5 + 0.3) * std::numbers::pi)), 3.0);
  const double l = 25.0 + cloud * 11.0 + drift * 12.0 * strength + vein * 78.0 * strength +
                   vein2 * 30.0 * (1.0 - strength) + speck * 2.5 + sparkle;
  return Rgb(l * 0.97, l * 1.0, l * 1.02);
}

QRgb MetalAt(double x, double y, double s, const QRectF& plate, const Finish& finish) {
  const double v = std::clamp((y - plate.top()) / plate.height(), 0.0, 1.0);
  const double fall = finish.top + (finish.bottom - finish.top) * (0.35 * v + 0.65 * v * v);
  const auto row = static_cast<int32_t>(std::floor(y * s));
  const auto col = static_cast<int32_t>(std::floor(x * s));
  const uint32_t seed = finish.seed;
  const double grain = 0.45 * ValueNoise(x / 31.0, row, seed) +
                       0.30 * ValueNoise(x / 7.0, row, seed + 1) + 0.35 * Signed(0, row, seed + 2) +
                       0.12 * Signed(col, row, seed + 3);
  const double l = (fall + finish.grain * grain) * 255.0;
  return Rgb(l * 0.985, l * 0.995, l * 1.01);
}

void PaintPlate(QPainter& p, const QRectF& plate, const Finish& finish) {
  // The plate stands a little proud of the marble: a soft shadow below and at the right.
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = 3; i >= 1; --i) {
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(plate.translated(0.6 * i, 0.8 * i).adjusted(-0.5, -0.5, 0.5, 0.5), 1.5, 1.5);
  }
  p.restore();
  PaintField(p, plate,
             [&](double x, double y, double s) { return MetalAt(x, y, s, plate, finish); });
  // Bevel: the top and left edges catch the light, the bottom and right fall into shadow.
  const double s = DeviceScale(p);
  const double w = 1.0 / s;
  p.save();
  p.setPen(Qt::NoPen);
  auto band = [&](const QRectF& r, QColor c) { p.fillRect(r, c); };
  const QRectF r = plate;
  band(QRectF(r.left(), r.top(), r.width(), 1.0), QColor(255, 255, 255, 120));
  band(QRectF(r.left(), r.top(), 1.0, r.height()), QColor(255, 255, 255, 80));
  band(QRectF(r.left(), r.bottom() - 1.0, r.width(), 1.0), QColor(0, 0, 0, 110));
  band(QRectF(r.right() - 1.0, r.top(), 1.0, r.height()), QColor(0, 0, 0, 90));
  // A second, fainter step of the bevel one device pixel inside.
  const QRectF in = r.adjusted(1.0, 1.0, -1.0, -1.0);
  band(QRectF(in.left(), in.top(), in.width(), w), QColor(255, 255, 255, 45));
  band(QRectF(in.left(), in.bottom() - w, in.width(), w), QColor(0, 0, 0, 35));
  p.restore();
}

void PaintScrew(QPainter& p, QPointF c, double angle) {
  p.save();
  p.setPen(Qt::NoPen);
  // The countersink: dark above, a light rim below.
  p.setBrush(QColor(255, 255, 255, 90));
  p.drawEllipse(c + QPointF(0.15, 0.35), 2.75, 2.75);
  p.setBrush(QColor(0, 0, 0, 120));
  p.drawEllipse(c + QPointF(-0.1, -0.15), 2.7, 2.7);
  QRadialGradient head(c, 2.3, c + QPointF(-0.9, -1.0));
  head.setColorAt(0.0, QColor(248, 249, 250));
  head.setColorAt(0.45, QColor(184, 187, 192));
  head.setColorAt(1.0, QColor(88, 91, 96));
  p.setBrush(head);
  p.drawEllipse(c, 2.25, 2.25);
  // The slot, with its lit lower wall.
  p.translate(c);
  p.rotate(angle);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawRect(QRectF(-1.9, -0.2, 3.8, 0.75));
  p.setBrush(QColor(30, 32, 35, 220));
  p.drawRect(QRectF(-1.9, -0.4, 3.8, 0.7));
  p.restore();
}

void PaintCornerScrews(QPainter& p, const QRectF& plate, double inset, uint32_t seed) {
  const QPointF corners[] = {
      plate.topLeft() + QPointF(inset, inset),
      plate.topRight() + QPointF(-inset, inset),
      plate.bottomLeft() + QPointF(inset, -inset),
      plate.bottomRight() + QPointF(-inset, -inset),
  };
  uint32_t n = 0;
  for (QPointF c : corners) PaintScrew(p, c, 180.0 * Unit(static_cast<int32_t>(n++), 0, seed));
}

void PaintWindow(QPainter& p, const QRectF& window) {
  p.save();
  p.setPen(Qt::NoPen);
  const QRectF lip = window.adjusted(-1.0, -1.0, 1.0, 1.0);
  // Light lip below and at the right, shadow above and at the left.
  p.fillRect(QRectF(lip.left(), window.bottom(), lip.width(), 1.0), QColor(255, 255, 255, 110));
  p.fillRect(QRectF(window.right(), lip.top(), 1.0, lip.height()), QColor(255, 255, 255, 70));
  p.fillRect(QRectF(lip.left(), lip.top(), lip.width(), 1.0), QColor(0, 0, 0, 90));
  p.fillRect(QRectF(lip.left(), window.top(), 1.0, window.height()), QColor(0, 0, 0, 70));
  p.fillRect(window, Qt::black);
  p.restore();
}

}  // namespace orvane::artwork
