// The surface the artwork is drawn on: an image of a logical size at scale 1 or 2, with a painter
// that works in logical pixels, so one piece of drawing code gives both sizes.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <functional>

namespace orvane::artwork {

// Draws `draw` on a fresh image of logical size `logical` at `scale` (1 or 2), antialiased. The
// image is opaque black before drawing, or transparent when `alpha` is set.
QImage Render(QSize logical, int scale, const std::function<void(QPainter&)>& draw,
              bool alpha = false);

// The painter's device pixels per logical pixel.
double DeviceScale(const QPainter& p);

// A colour for the point (x, y) in logical pixels; `s` is the device scale, for grain that follows
// device pixels.
using Field = std::function<QRgb(double x, double y, double s)>;

// Fills the logical rectangle `r` (whole pixels) with `field` sampled at every device pixel's
// centre. The result is put down pixel for pixel, never resampled.
void PaintField(QPainter& p, const QRectF& r, const Field& field);

// Puts down the device pixels of `source` (an image at the painter's scale) that lie under the
// logical rectangle `from`, at the logical point `to`, pixel for pixel.
void PaintCrop(QPainter& p, const QImage& source, const QRectF& from, QPointF to);

// A colour with its channels scaled by `f` (light above 1, dark below), clamped.
QRgb Shade(QRgb c, double f);
// The blend of a and b, t in [0, 1].
QRgb Blend(QRgb a, QRgb b, double t);
// An opaque grey or colour from channel values that may stray outside 0-255.
QRgb Rgb(double r, double g, double b);

}  // namespace orvane::artwork
