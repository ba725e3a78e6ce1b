/*
 * Turns logical coordinates into device pixels for the drawing code. Render scales the painter
 * once, and the paint functions read that scale back from its transform, so they need no scale
 * argument. Those that place ready-made pixels work out device positions first and then drop the
 * transform, which keeps the pixels from being scaled twice.
 */
#include "canvas.h"

#include <QTransform>
#include <algorithm>
#include <cmath>

namespace orvane::artwork {

QImage Render(QSize logical, int scale, const std::function<void(QPainter&)>& draw, bool alpha) {
  QImage image(logical * scale, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.fill(alpha ? Qt::transparent : Qt::black);
  // A fixed resolution (96 dots per inch), so the files do not depend on the screen.
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  {
    // The inner block ends the painter before the image is converted.
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    draw(p);
  }
  // Convert to a plain, non-premultiplied format for writing; no colour space is set, so the PNG
  // carries no gamma or profile chunks.
  return image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The horizontal factor alone, which is the whole scale only while the painter is scaled evenly
// and not rotated.
double DeviceScale(const QPainter& p) { return p.deviceTransform().m11(); }

namespace {

// The device-pixel rectangle under a logical rectangle of whole device pixels.
QRect DeviceRect(const QPainter& p, const QRectF& r) {
  return p.deviceTransform().mapRect(r).toAlignedRect();
}

}  // namespace

void PaintField(QPainter& p, const QRectF& r, const Field& field) {
  const QRect device = DeviceRect(p, r);
  if (device.isEmpty()) return;
  const double s = DeviceScale(p);
  // Leads from device pixels back to logical points: at scale 2 with no offset, device pixel 3 has
  // its centre at 3.5, which is logical 1.75.
  const QTransform back = p.deviceTransform().inverted();
  QImage patch(device.size(), QImage::Format_RGB32);
  for (int j = 0; j < device.height(); ++j) {
    auto* line = reinterpret_cast<QRgb*>(patch.scanLine(j));
    for (int i = 0; i < device.width(); ++i) {
      const QPointF at = back.map(QPointF(device.x() + i + 0.5, device.y() + j + 0.5));
      line[i] = field(at.x(), at.y(), s);
    }
  }
  p.save();
  p.resetTransform();
  p.drawImage(device.topLeft(), patch);
  p.restore();
}

void PaintCrop(QPainter& p, const QImage& source, const QRectF& from, QPointF to) {
  const double s = DeviceScale(p);
  // `source` is indexed in its own pixels, so the logical rectangle is scaled but not moved by the
  // painter's offset: x 10.5 at scale 2 reads from column 21.
  const QRect src(static_cast<int>(std::lround(from.x() * s)),
                  static_cast<int>(std::lround(from.y() * s)),
                  static_cast<int>(std::lround(from.width() * s)),
                  static_cast<int>(std::lround(from.height() * s)));
  // Mapped before resetTransform, which would leave `to` in logical pixels.
  const QPointF target = p.deviceTransform().map(to);
  p.save();
  p.resetTransform();
  p.drawImage(
      QPoint(static_cast<int>(std::lround(target.x())), static_cast<int>(std::lround(target.y()))),
      source, src);
  p.restore();
}

QRgb Rgb(double r, double g, double b) {
  // Clamps before rounding, so -3.2 gives 0 and 260 gives 255, and neither spills into a
  // neighbouring channel when packed.
  auto c = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return qRgb(c(r), c(g), c(b));
}

QRgb Shade(QRgb c, double f) { return Rgb(qRed(c) * f, qGreen(c) * f, qBlue(c) * f); }

// Each channel moves from a towards b: 100 to 200 at t 0.25 gives 125. Alpha is not blended; the
// result is opaque.
QRgb Blend(QRgb a, QRgb b, double t) {
  return Rgb(qRed(a) + (qRed(b) - qRed(a)) * t, qGreen(a) + (qGreen(b) - qGreen(a)) * t,
             qBlue(a) + (qBlue(b) - qBlue(a)) * t);
}

}  // namespace orvane::artwork
