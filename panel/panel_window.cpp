#include "panel/panel_window.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <cmath>

#include "core/engine_values.h"
#include "core/runs.h"
#include "core/scales.h"
#include "core/texts.h"
#include "files/paths.h"
#include "panel/knob_rules.h"
#include "panel/panel_accessible.h"
#include "panel/panel_view.h"
#include "presets/presets.h"
#include "setup/window_role.h"

namespace orvane {

namespace {

constexpr int kRecordLitMs = 1500;
constexpr int kPlayLitMs = 500;
// How long the panel stands still before its place is kept in the settings.
constexpr int kPlaceKeptMs = 400;
// How long a knob drag holds still before the preview follows it.
constexpr int kDragPauseMs = 150;
// How long the panel's note of a complete render stays.
constexpr int kNoteMs = 10'000;

}  // namespace

PanelWindow::PanelWindow(PanelState& state, const SetupState& setup, Platform& platform,
                         QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      state_(state),
      setup_(setup),
      platform_(platform) {
  SetUpWindow();
  // Created in the layout's order, which is also the order Tab goes through them in.
  for (const layout::Control& c : layout::kControls) AddControl(c);
  SetUpLitTimer(recordLitTimer_, "recordLitTimer", kRecordLitMs, recordLit_);
  SetUpLitTimer(playLitTimer_, "playLitTimer", kPlayLitMs, playLit_);
  placeKeptTimer_.setInterval(kPlaceKeptMs);
  placeKeptTimer_.setSingleShot(true);
  connect(&placeKeptTimer_, &QTimer::timeout, this,
          [this] { platform_.SetSetting(texts::kSettingPanelPosition, PositionText(x(), y())); });
  placeKeptTimer_.setParent(this);
  dragPauseTimer_.setObjectName(QStringLiteral("dragPauseTimer"));
  dragPauseTimer_.setInterval(kDragPauseMs);
  dragPauseTimer_.setSingleShot(true);
  connect(&dragPauseTimer_, &QTimer::timeout, this, [this] {
    if (state_.drag.what != Drag::Nothing && state_.drag.what != Drag::Window) Follow();
  });
  dragPauseTimer_.setParent(this);
  noteTimer_.setInterval(kNoteMs);
  noteTimer_.setSingleShot(true);
  connect(&noteTimer_, &QTimer::timeout, this, [this] { delete note_.data(); });
  noteTimer_.setParent(this);
  LoadPreviewChoices(state_, platform_);
  PlaceControls();
  Refresh();
}

void PanelWindow::SetUpWindow() {
  InstallPanelAccessibility();
  SetAccessibleWindowRole(this, false);
  setObjectName(QStringLiteral("panelWindow"));
  setWindowTitle(QString::fromUtf8(texts::kPanelCaption));
  setAcceptDrops(true);
  view_.size = PanelSizeOf(platform_.Setting(texts::kSettingPanelSize));
  // Where the user left it, while that place is on a screen; else its first place.
  QPoint place(layout::kPanelLeft, layout::kPanelTop);
  int px = 0, py = 0;
  if (ParsePosition(platform_.Setting(texts::kSettingPanelPosition), px, py) &&
      QGuiApplication::screenAt(QPoint(px, py) +
                                QPoint(layout::kPanelWidth, layout::kPanelHeight) / 4))
    place = QPoint(px, py);
  move(place);

  QIcon icon;
  for (std::string_view art : {layout::kIconArt16, layout::kIconArt32})
    for (qreal dpr : {1.0, 2.0})
      if (const QPixmap& p = art_.Picture(art, dpr); !p.isNull()) icon.addPixmap(p);
  setWindowIcon(icon);
}

void PanelWindow::AddControl(const layout::Control& c) {
  QWidget* added = nullptr;
  switch (c.kind) {
    case layout::Kind::Knob:
      added = AddKnob(c);
      break;
    case layout::Kind::Lamp:
      added = AddLamp(c);
      break;
    case layout::Kind::TextField:
      added = AddTextField(c);
      break;
    case layout::Kind::Button:
    case layout::Kind::SpriteButton:
      added = AddButton(c);
      break;
  }
  controls_.emplace_back(added, &c);
}

QWidget* PanelWindow::AddKnob(const layout::Control& c) {
  const int n = layout::KnobNumber(c.role);
  auto* knob = new KnobWidget(c, n, state_, art_, view_, this);
  knobs_[n - 1] = knob;
  connect(knob, &KnobWidget::pressed, this, [this](int k, float y) {
    ShowFocus(false);
    beforeTurn_ = SettingsOf(state_);  // a whole drag is one step back
    KnobPress(state_, k, y);
    Refresh();
  });
  connect(knob, &KnobWidget::moved, this, [this](int k, float y) {
    if (!KnobMove(state_, k, y)) return;
    dragPauseTimer_.start();  // a render per pause in the drag, never one per move
    Refresh();
  });
  connect(knob, &KnobWidget::released, this, [this](int k) {
    dragPauseTimer_.stop();
    KnobRelease(state_, k);
    RememberChange(history_, beforeTurn_, state_);
    Follow();
    Refresh();
  });
  connect(knob, &KnobWidget::clicked, this, [this](int k) {
    KnobClick(state_, k);
    Follow();
    Refresh();
  });
  connect(knob, &KnobWidget::stepped, this, [this](int k, int steps, bool byKey) {
    if (byKey) ShowFocus(true);
    const PanelSettings before = SettingsOf(state_);
    if (!KnobStep(state_, k, steps)) return;
    RememberChange(history_, before, state_);
    Follow();
    Refresh();
  });
  connect(knob, &KnobWidget::reset, this, [this](int k) {
    const PanelSettings before = SettingsOf(state_);
    if (!KnobReset(state_, k)) return;
    RememberChange(history_, before, state_);
    Follow();
    Refresh();
  });
  return knob;
}

QWidget* PanelWindow::AddLamp(const layout::Control& c) {
  const int n = layout::KnobNumber(c.role);
  lamps_[n - 1] = new LampWidget(c, n, state_, art_, view_, this);
  return lamps_[n - 1];
}

QWidget* PanelWindow::AddTextField(const layout::Control& c) {
  auto* field = new TextField(c, this);
  (c.role == layout::Role::ModulatorPath ? modulatorField_
   : c.role == layout::Role::CarrierPath ? carrierField_
                                         : display_) = field;
  return field;
}

QWidget* PanelWindow::AddButton(const layout::Control& c) {
  auto* button = new PanelButton(c, art_, view_, this);
  if (c.role == layout::Role::Record) recordButton_ = button;
  if (c.role == layout::Role::Play) playButton_ = button;
  if (c.role == layout::Role::WavOut) socket_ = button;
  const layout::Role role = c.role;
  connect(button, &PanelButton::clicked, this, [this, role] { Clicked(role); });
  return button;
}

void PanelWindow::SetUpLitTimer(QTimer& timer, const char* name, int ms, bool& lit) {
  timer.setObjectName(QString::fromUtf8(name));
  timer.setInterval(ms);
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, [this, &lit] {
    lit = false;
    Refresh();
  });
  timer.setParent(this);
}

bool PanelWindow::RecordLit() const { return recordLit_ || RecordRendering(state_); }
bool PanelWindow::SocketLit() const { return WavOutRendering(state_); }
// Also while a Play waits for the preview's render to end.
bool PanelWindow::PlayLit() const {
  return playLit_ || state_.previewSound != 0 || state_.playWhenRendered != 0;
}

void PanelWindow::PlaceControls() {
  const qreal size = view_.size;
  setFixedSize(static_cast<int>(std::lround(layout::kPanelWidth * size)),
               static_cast<int>(std::lround(layout::kPanelHeight * size)));
  for (auto [widget, control] : controls_) Place(widget, control->rect, size);
  modulatorField_->setFont(art_.PathFont(size));
  carrierField_->setFont(art_.PathFont(size));
  display_->SetFittedFont(art_.DisplayFont(size));
}

void PanelWindow::SetPanelSize(qreal size) {
  size = PanelSizeOf(PanelSizeText(size));
  platform_.SetSetting(texts::kSettingPanelSize, PanelSizeText(size));
  if (size == view_.size) return;
  view_.size = size;
  PlaceControls();
  // The sound window follows: its measures grow with the panel's, and where it stood beside the
  // panel (or the grown panel would now cover it) it goes beside it again.
  if (soundWindow_) {
    const bool beside = soundWindow_->pos() == soundWindowPlace_;
    soundWindow_->SetScale(size);
    if (beside || soundWindow_->frameGeometry().intersects(frameGeometry())) PlaceSoundWindow();
  }
  Refresh();
  update();
}

void PanelWindow::Refresh() {
  // The bundled engine's rules are the panel's to tell; another engine's are its own.
  const bool bundledEngine = BundledEngineConfigured(setup_);
  for (KnobWidget* knob : knobs_) {
    // Its tooltip names it and its value; a screen reader hears of a new value.
    // Chunk Overlap's also says where the bundled engine uses another overlap.
    const QString value = QString::fromStdString(
        knob->Number() == kChunkOverlapKnob && bundledEngine
            ? ChunkOverlapText(KnobValue(state_, kChunkLengthKnob),
                               KnobValue(state_, kChunkOverlapKnob))
            : ValueText(KnobValue(state_, knob->Number())));
    const QString tip = QString::fromUtf8(knob->Layout().text.name) + QStringLiteral(": ") + value;
    if (knob->toolTip() != tip) {
      knob->setToolTip(tip);
      QAccessibleValueChangeEvent changed(knob, value);
      QAccessible::updateAccessibility(&changed);
    }
    knob->update();
  }
  for (size_t i = 0; i < lamps_.size(); ++i) {
    LampWidget* lamp = lamps_[i];
    lamp->update();
    // A screen reader hears of a lamp going on or out.
    if (lamp->Lit() != lampsLit_[i]) {
      lampsLit_[i] = lamp->Lit();
      QAccessible::State checked;
      checked.checked = true;
      QAccessibleStateChangeEvent changed(lamp, checked);
      QAccessible::updateAccessibility(&changed);
    }
  }
  recordButton_->SetLit(RecordLit());
  playButton_->SetLit(PlayLit());
  socket_->SetLit(SocketLit());
  // What runs, for screen readers: the render each key started, the sound Play plays.
  recordButton_->SetRunning(RecordRendering(state_) ? QString::fromUtf8(texts::kRecordRunningTold)
                                                    : QString());
  QString wavOut;
  for (const EngineRun& run : state_.rendering)
    if (run.output != state_.previewPath)
      wavOut = QString::fromUtf8(texts::kWavOutRunningTold) +
               QString::fromStdString(files::LastPart(run.output));
  socket_->SetRunning(wavOut);
  playButton_->SetRunning(state_.previewSound != 0 ? QString::fromUtf8(texts::kPlayRunningTold)
                          : state_.playWhenRendered != 0
                              ? QString::fromUtf8(texts::kPlayWaitingTold)
                              : QString());
  modulatorField_->Show(state_.modulatorPath, true, modulatorField_->Layout().text.tip);
  carrierField_->Show(state_.carrierPath, true, carrierField_->Layout().text.tip);
  display_->Show(DisplayShown(state_, bundledEngine), false);
  if (soundWindow_)
    soundWindow_->SetSounds(state_.modulatorPath, state_.carrierPath, state_.previewPath,
                            state_.recorded || state_.previewSound != 0);
}

Changed PanelWindow::Redraw() {
  return [self = QPointer<PanelWindow>(this)] {
    if (self) self->Refresh();
  };
}

void PanelWindow::Follow() { FollowKnobs(state_, setup_, platform_, Redraw()); }

void PanelWindow::Clicked(layout::Role role) {
  using layout::Role;
  // What an operation started tells the panel when it ends, while the panel is there.
  const Changed changed = Redraw();
  // A new source or a preset loaded is a step back for Undo.
  const PanelSettings before = SettingsOf(state_);
  switch (role) {
    case Role::Record:
      if (Record(state_, setup_, platform_, changed)) {
        recordLit_ = true;
        recordLitTimer_.start();  // a second Record re-arms it
      }
      break;
    case Role::Play:
      if (Play(state_, platform_, changed)) {
        playLit_ = true;
        playLitTimer_.start();
      }
      break;
    case Role::WavOut:
      WavOut(state_, setup_, platform_, changed);
      break;
    case Role::PresetStore:
      PresetStore(state_, platform_);
      break;
    case Role::PresetLoad:
      PresetLoad(state_, platform_);
      Follow();
      break;
    case Role::ModulatorEject:
      Eject(state_, platform_, Slot::Modulator);
      Follow();
      break;
    case Role::CarrierEject:
      Eject(state_, platform_, Slot::Carrier);
      Follow();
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
      EndProgram();
      return;
    default:
      break;
  }
  RememberChange(history_, before, state_);
  Refresh();
}

}  // namespace orvane
