// Form1: the skinned control panel. A borderless window drawn from bitmaps; every control sits
// where the layout table says and is named as it says (findChild by name reaches it).
#pragma once

#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <array>

#include "core/platform.h"
#include "core/state.h"
#include "panel/layout.h"
#include "panel/widgets.h"

namespace orvane {

class Form1 : public QWidget {
  Q_OBJECT
 public:
  // Created hidden; the start-up shows it after the setup dialog's OK.
  Form1(PanelState& state, const SetupState& setup, Platform& platform, QWidget* parent = nullptr);

  // Brings every control up to date with the state record; called after every operation.
  void Refresh();

  // The lit frames of Record and Play, each ended by its timer.
  bool RecordLit() const { return recordLit_; }
  bool PlayLit() const { return playLit_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // The constructor's steps.
  void SetUpWindow();
  void AddControl(const layout::Control& c);
  void AddKnob(const layout::Control& c);
  void AddLamp(const layout::Control& c);
  void AddTextField(const layout::Control& c);
  void AddButton(const layout::Control& c);
  // A lit frame's timer: named as on the form, ends the frame `lit` after `ms`.
  void SetUpLitTimer(QTimer& timer, const char* name, int ms, bool& lit);

  void Clicked(layout::Role role);
  void EndWindowDrag();

  PanelState& state_;
  const SetupState& setup_;
  Platform& platform_;
  PanelArt art_;

  std::array<KnobWidget*, 3> knobs_{};  // knob n at n - 1
  std::array<LampWidget*, 3> lamps_{};
  PanelButton* recordButton_ = nullptr;
  PanelButton* playButton_ = nullptr;
  TextField* modulatorField_ = nullptr;
  TextField* carrierField_ = nullptr;
  TextField* display_ = nullptr;

  QTimer recordLitTimer_;  // Timer2: ends the Record button's lit frame
  QTimer playLitTimer_;    // Timer1: ends the Play button's lit frame
  bool recordLit_ = false;
  bool playLit_ = false;

  // The window drag: where the panel was grabbed (logical pixels from its top left), and whether
  // the window system has taken the move over.
  QPointF grab_;
  bool moveTried_ = false;
  bool systemMove_ = false;
};

}  // namespace orvane
