// How the panel is drawn: the size it is shown at, its bitmaps and fonts from the program's
// resources, and the copies from them that every control of the panel paints with.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "panel/layout.h"

class QPainter;

namespace orvane {

// How the panel is shown, shared by its widgets: the size it is drawn at (times the layout's
// pixels: 1, 1.5 or 2) and whether the keyboard focus is drawn (once the keyboard is used, until
// the mouse is).
struct PanelView {
  qreal size = 1;
  bool focusShown = false;
};

// Puts a control at its layout rectangle times the panel's size; its edges on whole pixels.
void Place(QWidget* widget, const layout::Rect& rect, qreal size);

// Sets a control's painter up to draw in the layout's pixels of the control, exactly over the
// panel's own pixels where the control's placed edges were rounded.
void PaintInLayoutPixels(QPainter& painter, const layout::Rect& rect, qreal size);

// The focus ring in the panel's style, a thin phosphor-green line around `bounds` (layout pixels
// of the control): round for a knob, a rounded rectangle for the rest.
void DrawFocusRing(QPainter& painter, const QRectF& bounds, bool round);

// The panel's bitmaps from the program's resources (":/panel/<art>.png" and "<art>@2x.png") and
// the text fields' fonts. A picture that is missing draws nothing, so its control stays black.
class PanelArt {
 public:
  PanelArt();

  // The picture `art` for drawing `ratio` device pixels to a layout pixel (the screen's pixel
  // ratio times the panel's size): the 2x drawing wherever that is more than 1. Its pixels are
  // addressed at the picture's own resolution (ArtScale times the layout's pixels).
  const QPixmap& Picture(std::string_view art, qreal ratio) const;
  static int ArtScale(qreal ratio) { return ratio > 1 ? 2 : 1; }

  // The path fields' font (9 pixels, the size of 6.75 point at 96 dots per inch) and the
  // display's (14 pixels bold, 10.5 point), at the panel's size.
  QFont PathFont(qreal size = 1) const;
  QFont DisplayFont(qreal size = 1) const;

 private:
  mutable std::map<std::string, QPixmap, std::less<>> pictures_[2];  // 1x, 2x
  QString family_;
};

// Copies `source` (in the layout's pixels of picture `art`) to `target` on the painter's surface,
// from the artwork that matches the surface's pixel ratio and the painter's scale; smoothed
// where the picture's pixels do not fall one to one on the surface's.
void DrawArt(QPainter& painter, const PanelArt& art, std::string_view picture, const QRect& target,
             const QRect& source);

}  // namespace orvane
