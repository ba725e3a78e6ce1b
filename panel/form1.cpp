/*
 * Builds the panel window from the layout table and ties its widgets to one shared PanelState.
 * Knob signals go to the knob rules and button clicks go to Clicked, which runs the operation for
 * the button's role; both change the state, and Refresh then copies it back into the widgets. Two
 * single-shot timers end the lit frames of Record and Play. Mouse events on the background drive a
 * window drag, begun by a press, carried on by moves and closed by EndWindowDrag.
 */
#include "panel/form1.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "core/runs.h"
#include "core/texts.h"
#include "panel/knob_rules.h"
#include "panel/window_drag.h"
#include "presets/presets.h"

namespace orvane {

namespace {

constexpr int kRecordLitMs = 1500;
constexpr int kPlayLitMs = 500;

}  // namespace

// The order matters: AddControl fills the widget pointers, and Refresh uses them without a null
// test, so it comes last. For the same reason the layout table must hold three knobs, three lamps,
// Record, Play and the three text fields.
Form1::Form1(PanelState& state, const SetupState& setup, Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      state_(state),
      setup_(setup),
      platform_(platform) {
  SetUpWindow();
  for (const layout::Control& c : layout::kControls) AddControl(c);
  SetUpLitTimer(recordLitTimer_, "Timer2", kRecordLitMs, recordLit_);
  SetUpLitTimer(playLitTimer_, "Timer1", kPlayLitMs, playLit_);
  Refresh();
}

void Form1::SetUpWindow() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(texts::kPanelCaption));
  setFixedSize(layout::kPanelWidth, layout::kPanelHeight);
  move(layout::kPanelLeft, layout::kPanelTop);

  QIcon icon;
  // Both icon sizes are offered at 1x and 2x; a picture that comes back null is left out of the
  // icon.
  for (std::string_view art : {layout::kIconArt16, layout::kIconArt32})
    for (qreal dpr : {1.0, 2.0})
      if (const QPixmap& p = art_.Picture(art, dpr); !p.isNull()) icon.addPixmap(p);
  setWindowIcon(icon);
}

void Form1::AddControl(const layout::Control& c) {
  switch (c.kind) {
    case layout::Kind::Knob:
      AddKnob(c);
      break;
    case layout::Kind::Lamp:
      AddLamp(c);
      break;
    case layout::Kind::TextField:
      AddTextField(c);
      break;
    case layout::Kind::Button:
    case layout::Kind::SpriteButton:
      AddButton(c);
      break;
  }
}

void Form1::AddKnob(const layout::Control& c) {
  // Knob numbers start at 1, so knob n lives at index n - 1. A control that is not a knob or lamp
  // gives 0 and must not get here.
  const int n = layout::KnobNumber(c.role);
  auto* knob = new KnobWidget(c, n, state_, art_, this);
  knobs_[n - 1] = knob;
  connect(knob, &KnobWidget::pressed, this, [this](int k, float y) {
    KnobPress(state_, k, y);
    Refresh();
  });
  // Moves can arrive when this knob is not the one being dragged; KnobMove then returns false and
  // the repaint is saved.
  connect(knob, &KnobWidget::moved, this, [this](int k, float y) {
    if (KnobMove(state_, k, y)) Refresh();
  });
  connect(knob, &KnobWidget::released, this, [this](int k) {
    KnobRelease(state_, k);
    Refresh();
  });
  connect(knob, &KnobWidget::clicked, this, [this](int k) {
    KnobClick(state_, k);
    Refresh();
  });
}

void Form1::AddLamp(const layout::Control& c) {
  const int n = layout::KnobNumber(c.role);
  lamps_[n - 1] = new LampWidget(c, n, state_, art_, this);
}

void Form1::AddTextField(const layout::Control& c) {
  const bool display = c.role == layout::Role::Display;
  // The conditional below yields the member pointer itself, not a copy, so the assignment stores
  // the field in it. A role other than the two paths lands in display_.
  auto* field = new TextField(c, display ? art_.DisplayFont() : art_.PathFont(), this);
  (c.role == layout::Role::ModulatorPath ? modulatorField_
   : c.role == layout::Role::CarrierPath ? carrierField_
                                         : display_) = field;
}

void Form1::AddButton(const layout::Control& c) {
  auto* button = new PanelButton(c, art_, this);
  if (c.role == layout::Role::Record) recordButton_ = button;
  if (c.role == layout::Role::Play) playButton_ = button;
  const layout::Role role = c.role;
  connect(button, &PanelButton::clicked, this, [this, role] { Clicked(role); });
}

void Form1::SetUpLitTimer(QTimer& timer, const char* name, int ms, bool& lit) {
  timer.setObjectName(QString::fromUtf8(name));
  timer.setInterval(ms);
  timer.setSingleShot(true);
  // `lit` is captured by reference, so it must live as long as the timer; the constructor passes
  // members of this form.
  connect(&timer, &QTimer::timeout, this, [this, &lit] {
    lit = false;
    Refresh();
  });
  // As a child, the timer can be found by its object name. It is also a member, which is sound
  // because members are destroyed before the QWidget base deletes its remaining children, and the
  // timer has left that list by then.
  timer.setParent(this);
}

void Form1::Refresh() {
  for (auto* knob : knobs_) knob->update();
  for (auto* lamp : lamps_) lamp->update();
  recordButton_->SetLit(recordLit_);
  playButton_->SetLit(playLit_);
  modulatorField_->Show(state_.Modulator, true);
  carrierField_->Show(state_.Carrier, true);
  display_->Show(state_.Text1, false);
}

// Record and Play light their button only when the operation returns true. All roles but Close
// fall through to the Refresh at the end, even when the operation failed, so that whatever it put
// in the state is shown.
void Form1::Clicked(layout::Role role) {
  using layout::Role;
  switch (role) {
    case Role::Record:
      if (Record(state_, setup_, platform_)) {
        recordLit_ = true;
        recordLitTimer_.start();  // a second Record re-arms it
      }
      break;
    case Role::Play:
      if (Play(state_, platform_)) {
        playLit_ = true;
        playLitTimer_.start();
      }
      break;
    case Role::WavOut:
      WavOut(state_, setup_, platform_);
      break;
    case Role::PresetStore:
      PresetStore(state_, platform_);
      break;
    case Role::PresetLoad:
      PresetLoad(state_, platform_);
      break;
    case Role::ModulatorEject:
      Eject(state_, platform_, Slot::Modulator);
      break;
    case Role::CarrierEject:
      Eject(state_, platform_, Slot::Carrier);
      break;
    case Role::ModulatorPlay:
      PlaySlot(state_, platform_, Slot::Modulator);
      break;
    case Role::CarrierPlay:
      PlaySlot(state_, platform_, Slot::Carrier);
      break;
    case Role::Minimise:
      showMinimized();
      break;
    case Role::Close:
      platform_.EndProgram();
      return;
    default:
      break;
  }
  Refresh();
}

void Form1::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Black goes down first and shows wherever the background picture leaves pixels uncovered.
  painter.fillRect(rect(), Qt::black);
  const QRect all(0, 0, layout::kPanelWidth, layout::kPanelHeight);
  DrawArt(painter, art_, layout::kBackgroundArt, all, all);
}

void Form1::showEvent(QShowEvent*) { Refresh(); }

// Dragging the panel by its background. The window system's own move is asked for on the first
// movement (it is the only move a Wayland compositor allows); where it declines, the panel
// follows the pointer itself, keeping the point where it was grabbed under the pointer.
void Form1::mousePressEvent(QMouseEvent* e) {
  // A drag starts only when the pressed button is the sole one held. A second button pressed
  // during a drag is ignored, so the grab point does not jump.
  if (e->buttons() != e->button()) return;
  WindowDragPress(state_);
  grab_ = e->position();
  moveTried_ = false;
  systemMove_ = false;
  setCursor(Qt::SizeAllCursor);
}

void Form1::mouseMoveEvent(QMouseEvent* e) {
  if (state_.MouseDrag != kDragWindow) return;
  // A move with no button held means the release never reached this window, so the drag ends here
  // instead.
  if (e->buttons() == Qt::NoButton) {
    EndWindowDrag();
    return;
  }
  if (systemMove_) return;
  // The window system is asked once per press; after a refusal, later moves go straight to the
  // fallback below.
  if (!moveTried_) {
    moveTried_ = true;
    if (QWindow* w = windowHandle(); w && w->startSystemMove()) {
      systemMove_ = true;
      // The window system may keep the release to itself; the next plain move ends the drag.
      setMouseTracking(true);
      return;
    }
  }
  // The global position is used because the panel moves under the pointer. The state works in
  // twips, 15 to the pixel: a grab 20 pixels in is passed as 300, and a resulting MouseX of 7200
  // puts the panel's left edge at 480.
  const QPointF pointer = e->globalPosition();
  if (WindowDragMove(state_, static_cast<float>(pointer.x() * layout::kTwipsPerPixel),
                     static_cast<float>(pointer.y() * layout::kTwipsPerPixel),
                     static_cast<float>(grab_.x() * layout::kTwipsPerPixel),
                     static_cast<float>(grab_.y() * layout::kTwipsPerPixel)))
    move(qRound(state_.MouseX / layout::kTwipsPerPixel),
         qRound(state_.MouseY / layout::kTwipsPerPixel));
}

void Form1::mouseReleaseEvent(QMouseEvent* e) {
  // With several buttons down, the drag lasts until the last one is let go.
  if (e->buttons() != Qt::NoButton) return;
  EndWindowDrag();
}

void Form1::EndWindowDrag() {
  WindowDragRelease(state_);
  systemMove_ = false;
  setMouseTracking(false);
  unsetCursor();
}

}  // namespace orvane
