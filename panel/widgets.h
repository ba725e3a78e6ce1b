// The panel's pictures and its thin widgets: each turns pointer events into signals and draws
// what the state record says, copying frames out of the sprite sheets.
#pragma once

#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "core/state.h"
#include "panel/layout.h"

class QPainter;

namespace orvane {

// The panel's bitmaps from the program's resources (":/panel/<art>.png" and "<art>@2x.png") and
// the text fields' fonts. A picture that is missing draws nothing, so its control stays black.
class PanelArt {
 public:
  PanelArt();

  // The picture `art` for a surface of device pixel ratio `dpr`: the 2x drawing from 1.5 up. Its
  // pixels are addressed at the picture's own resolution (ArtScale times the layout's pixels).
  const QPixmap& Picture(std::string_view art, qreal dpr) const;
  static int ArtScale(qreal dpr) { return dpr >= 1.5 ? 2 : 1; }

  // The path fields' font (9 pixels, the size of 6.75 point at 96 dots per inch) and the
  // display's (14 pixels bold, 10.5 point).
  QFont PathFont() const;
  QFont DisplayFont() const;

 private:
  mutable std::map<std::string, QPixmap, std::less<>> pictures_[2];  // 1x, 2x
  QString family_;
};

// Copies `source` (in the layout's pixels of picture `art`) to `target` on the painter's surface,
// from the artwork that matches the surface's pixel ratio.
void DrawArt(QPainter& painter, const PanelArt& art, std::string_view picture, const QRect& target,
             const QRect& source);

// A control drawn from a fixed picture or a sprite sheet, clicked with the left button (a press
// and a release inside it). The panel's small buttons, plates and socket, and Record and Play.
class PanelButton : public QWidget {
  Q_OBJECT
 public:
  PanelButton(const layout::Control& control, const PanelArt& art, QWidget* parent);
  // Sprite buttons: whether the lit frame shows.
  void SetLit(bool lit);
  bool Lit() const { return lit_; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  const layout::Control& control_;
  const PanelArt& art_;
  bool lit_ = false;
  bool pressed_ = false;
};

// Knob n, drawn from the knob strip at its face. Any mouse button turns it: the press is the
// first button going down, the release the last one coming up. Pointer y goes out in twips.
class KnobWidget : public QWidget {
  Q_OBJECT
 public:
  KnobWidget(const layout::Control& control, int n, const PanelState& state, const PanelArt& art,
             QWidget* parent);

 signals:
  void pressed(int n, float y);
  void moved(int n, float y);
  void released(int n);
  // After the release, when it was inside the knob.
  void clicked(int n);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int n_;
  const PanelState& state_;
  const PanelArt& art_;
  bool held_ = false;
};

// Lamp n, drawn from its lamp sheet, lit exactly when LitKnob is n.
class LampWidget : public QWidget {
 public:
  LampWidget(const layout::Control& control, int n, const PanelState& state, const PanelArt& art,
             QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  // A lamp is a control of its own: a press on it does not drag the window.
  void mousePressEvent(QMouseEvent*) override {}

 private:
  const layout::Control& control_;
  int n_;
  const PanelState& state_;
  const PanelArt& art_;
};

// A read-only, single-line, left-aligned text field without a frame: green on black. A text
// longer than the field shows its end.
class TextField : public QLineEdit {
 public:
  TextField(const layout::Control& control, const QFont& font, QWidget* parent);
  // Shows `text`; `tooltip` says whether the whole text is also the field's tooltip.
  void Show(const std::string& text, bool tooltip);
};

}  // namespace orvane
