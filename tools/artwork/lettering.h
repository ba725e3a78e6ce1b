// The panel's lettering: words turned into outlines from font files, so they are drawn (and
// antialiased) like every other shape at both scales, independent of the machine's font setup.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QString>

namespace orvane::artwork {

enum class Face {
  Label,  // DejaVu Sans Condensed Bold Oblique: the printed labels
  Logo,   // DejaVu Sans Bold Oblique: the maker's name
  Key,    // DejaVu Sans Condensed Bold: words on the preset plates
};

// Loads the faces from the font folder; false (with a message) when a file is missing.
bool LoadFaces(const QString& folder, QString* error);

enum class Align { Left, Centre, Right };

// The outline of `text` at `pixelSize` with its baseline through `anchor`, the anchor at the
// text's left end, centre or right end. `tracking` adds space between letters, in pixels.
QPainterPath TextPath(Face face, double pixelSize, const QString& text, QPointF anchor, Align align,
                      double tracking = 0.0);

// Lettering printed on metal: the ink, with a one-pixel highlight under it where the lower edge
// of the print catches the light. `weight` thickens the strokes (pixels), for small sizes that
// would otherwise print faint.
void PaintPrinted(QPainter& p, const QPainterPath& text, QColor ink, QColor highlight,
                  double weight = 0.0);

}  // namespace orvane::artwork
