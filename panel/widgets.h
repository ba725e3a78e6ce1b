// The panel's thin widgets: each turns pointer events into signals and draws what the state
// record says, copying frames out of the sprite sheets (panel/panel_art.h).
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <optional>
#include <string>

#include "core/state.h"
#include "panel/layout.h"
#include "panel/panel_art.h"

namespace orvane {

// A control drawn from a fixed picture or a sprite sheet, clicked with the left button (a press
// and a release inside it) or, with the keyboard focus, Space or Return. The panel's small
// buttons, plates, Record, Play and the Wav Out socket.
class PanelButton : public QWidget {
  Q_OBJECT
 public:
  PanelButton(const layout::Control& control, const PanelArt& art, const PanelView& view,
              QWidget* parent);
  // Sprite buttons: whether the lit frame shows.
  void SetLit(bool lit);
  bool Lit() const { return lit_; }
  // What the key has going ("" when nothing): a render it started, the sound it plays. A screen
  // reader finds the key busy meanwhile, with this as its description, and hears of each change.
  void SetRunning(const QString& what);
  const QString& Running() const { return running_; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  const layout::Control& control_;
  const PanelArt& art_;
  const PanelView& view_;
  bool lit_ = false;
  bool pressed_ = false;
  QString running_;
};

// Knob n, drawn from the knob strip at its face. Any mouse button turns it: the press is the
// first button going down, the release the last one coming up. Pointer y goes out in twips, the
// pointer's travel counting an eighth while Shift or Ctrl is held. The wheel (a notch a step),
// the arrow keys (a step) and Page Up and Down (a page) turn it by steps; a double-click whose
// presses turned it neither time asks for its start position (two quick drags stay drags).
class KnobWidget : public QWidget {
  Q_OBJECT
 public:
  KnobWidget(const layout::Control& control, int n, const PanelState& state, const PanelArt& art,
             const PanelView& view, QWidget* parent);
  const layout::Control& Layout() const { return control_; }
  int Number() const { return n_; }
  const PanelState& State() const { return state_; }

 signals:
  void pressed(int n, float y);
  void moved(int n, float y);
  void released(int n);
  // After the release, when it was inside the knob.
  void clicked(int n);
  // By the wheel, or by the keyboard (byKey).
  void stepped(int n, int steps, bool byKey);
  void reset(int n);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  const layout::Control& control_;
  int n_;
  const PanelState& state_;
  const PanelArt& art_;
  const PanelView& view_;
  bool held_ = false;
  bool secondPress_ = false;  // the press held is a double-click's second, with the left button
  bool lastTurned_ = false;   // the last drag turned the knob
  float pointerY_ = 0;        // twips, at the last press or move
  float offset_ = 0;          // what the slowed stretches of this drag took off
  int wheel_ = 0;             // wheel travel not yet a whole notch (eighths of a degree)
};

// Lamp n, drawn from its lamp sheet, lit exactly when litKnob is n.
class LampWidget : public QWidget {
 public:
  LampWidget(const layout::Control& control, int n, const PanelState& state, const PanelArt& art,
             const PanelView& view, QWidget* parent);
  bool Lit() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  // A lamp is a control of its own: a press on it does not drag the window.
  void mousePressEvent(QMouseEvent*) override {}

 private:
  const layout::Control& control_;
  int n_;
  const PanelState& state_;
  const PanelArt& art_;
  const PanelView& view_;
};

// A read-only, single-line, left-aligned text field without a frame: green on black. A text
// longer than the field shows its end.
class TextField : public QLineEdit {
 public:
  TextField(const layout::Control& control, QWidget* parent);
  const layout::Control& Layout() const { return control_; }
  // Shows `text`; `tooltip` says whether the whole text is also the field's tooltip (`empty`
  // while there is no text).
  void Show(const std::string& text, bool tooltip, const char* empty = "");
  // The display's font: a text wider than the field ("297\u2192128") is shown in a smaller size
  // of it, so that it reads whole.
  void SetFittedFont(const QFont& font);

 protected:
  // The tooltip is a path: shown as it is, never read as markup.
  bool event(QEvent* e) override;

 private:
  void FitFont();
  const layout::Control& control_;
  std::optional<QFont> fitted_;
};

}  // namespace orvane
