// What the panel's parts share when they are drawn (parts.cpp, keys.cpp): a point on a circle,
// a filled disc, printed lettering and the knob itself.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPointF>

#include "lettering.h"

namespace orvane::artwork {

// The point `radius` from c at an angle in degrees clockwise from straight up.
QPointF Polar(QPointF c, double radius, double degreesFromUp);

void Disc(QPainter& p, QPointF c, double r, const QBrush& brush);

// Lettering printed on the panel in its ink, at `size`, placed by `anchor` and `align`.
void PaintLabel(QPainter& p, const char* text, double size, QPointF anchor, Align align);

// A glow of `colour` around a point, fading out at `radius`.
void PaintGlow(QPainter& p, QPointF c, double radius, QColor colour);

// The knob body, its mark at `angle` (degrees clockwise from straight up), centred on c.
void PaintKnob(QPainter& p, QPointF c, double angle);

}  // namespace orvane::artwork
