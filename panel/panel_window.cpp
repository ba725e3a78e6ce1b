#include "panel/panel_window.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <cmath>

#include "core/engine_values.h"
#include "core/runs.h"
#include "core/scales.h"
#include "core/texts.h"
#include "panel/knob_rules.h"
#include "panel/panel_view.h"
#include "panel/window_drag.h"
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
    if (!KnobStep(state_, k, steps)) return;
    Follow();
    Refresh();
  });
  connect(knob, &KnobWidget::reset, this, [this](int k) {
    if (!KnobReset(state_, k)) return;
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
  display_->setFont(art_.DisplayFont(size));
}

void PanelWindow::SetPanelSize(qreal size) {
  size = PanelSizeOf(PanelSizeText(size));
  platform_.SetSetting(texts::kSettingPanelSize, PanelSizeText(size));
  if (size == view_.size) return;
  view_.size = size;
  PlaceControls();
  Refresh();
  update();
}

void PanelWindow::Refresh() {
  for (KnobWidget* knob : knobs_) {
    // Its tooltip names it and its value; a screen reader hears of a new value.
    // Chunk Overlap's also says where the engine uses another overlap.
    const QString value = QString::fromStdString(
        knob->Number() == kChunkOverlapKnob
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
               QFileInfo(QString::fromStdString(run.output)).fileName();
  socket_->SetRunning(wavOut);
  playButton_->SetRunning(state_.previewSound != 0 ? QString::fromUtf8(texts::kPlayRunningTold)
                          : state_.playWhenRendered != 0
                              ? QString::fromUtf8(texts::kPlayWaitingTold)
                              : QString());
  modulatorField_->Show(state_.modulatorPath, true, modulatorField_->Layout().text.tip);
  carrierField_->Show(state_.carrierPath, true, carrierField_->Layout().text.tip);
  display_->Show(DisplayShown(state_), false);
  if (soundWindow_)
    soundWindow_->SetSounds(state_.modulatorPath, state_.carrierPath, state_.previewPath,
                            state_.recorded || state_.previewSound != 0);
}

void PanelWindow::ShowSoundWindow() {
  if (!soundWindow_) {
    // Made on first use: the player module (which reads the sounds) loads then, not at start.
    SoundWindowFeed feed;
    feed.read = platform_.SoundReader();
    feed.playing = [this] { return platform_.SoundPlaying(); };
    feed.playFrom = [this](double seconds) {
      if (PlayFrom(state_, platform_, seconds, Redraw())) {
        playLit_ = true;
        playLitTimer_.start();
      }
      Refresh();
    };
    soundWindow_ = new SoundWindow(std::move(feed), this);
    soundWindow_->setWindowIcon(windowIcon());
    Refresh();
  }
  soundWindow_->show();
  soundWindow_->raise();
  soundWindow_->activateWindow();
}

void PanelWindow::ShowNote(const std::string& summary, const std::string& body,
                           const std::string& path) {
  delete note_.data();
  // A tooltip-like window by the socket: it takes no focus and waits for nobody.
  note_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
  note_->setObjectName(QStringLiteral("renderNote"));
  note_->setTextFormat(Qt::RichText);
  const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  note_->setText(QStringLiteral("<b>%1</b><br>%2<br><a href=\"%3\">%4</a>")
                     .arg(QString::fromStdString(summary).toHtmlEscaped(),
                          QString::fromStdString(body).toHtmlEscaped(),
                          QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded),
                          QString::fromUtf8(texts::kNotifyOpenFolder)));
  note_->setOpenExternalLinks(true);
  note_->setStyleSheet(QStringLiteral(
      "QLabel { background: black; color: rgb(0, 200, 80); border: 1px solid rgb(0, 128, 0); "
      "padding: 6px; } a { color: rgb(96, 255, 128); }"));
  note_->adjustSize();
  const QRect socket = socket_->geometry();
  note_->move(mapToGlobal(QPoint(socket.right() - note_->width(), socket.top() - note_->height())));
  note_->show();
  noteTimer_.start();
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
  Refresh();
}

void PanelWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.scale(view_.size, view_.size);
  const QRect all(0, 0, layout::kPanelWidth, layout::kPanelHeight);
  DrawArt(painter, art_, layout::kBackgroundArt, all, all);
}

void PanelWindow::showEvent(QShowEvent*) {
  // The panel itself holds the focus until the keyboard moves it: no control is pressed unseen
  // by Space, and the first Tab goes to the first control (Qt would give the focus to the first
  // control on activation, and the first Tab would then pass it by).
  if (!focusWidget()) setFocus(Qt::ActiveWindowFocusReason);
  Refresh();
}

void PanelWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  EndProgram();
}

void PanelWindow::EndProgram() {
  if (placeKeptTimer_.isActive()) {  // the place the panel was moved to last
    placeKeptTimer_.stop();
    platform_.SetSetting(texts::kSettingPanelPosition, PositionText(x(), y()));
  }
  StopPreviewRuns(state_, platform_);
  platform_.EndProgram();
}

void PanelWindow::moveEvent(QMoveEvent*) {
  if (isVisible()) placeKeptTimer_.start();
}

void PanelWindow::StopTheSound() {
  StopSound(state_, platform_);
  Refresh();
}

void PanelWindow::ShowHelp() {
  if (showHelp_) showHelp_();
}

void PanelWindow::ShowFocus(bool shown) {
  if (view_.focusShown == shown) return;
  view_.focusShown = shown;
  if (QWidget* focused = focusWidget()) focused->update();
}

bool PanelWindow::focusNextPrevChild(bool next) {
  ShowFocus(true);
  return QWidget::focusNextPrevChild(next);
}

// The panel's keys, whichever of its controls has the focus: F1 help, Escape stops the sound,
// Ctrl + and Ctrl - a size up and down.
void PanelWindow::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_F1:
      ShowHelp();
      return;
    case Qt::Key_Escape:
      StopTheSound();
      return;
    case Qt::Key_F2:
      ShowSoundWindow();
      return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      if (!ctrl) break;
      SetPanelSize(NextPanelSize(view_.size, +1));
      return;
    case Qt::Key_Minus:
      if (!ctrl) break;
      SetPanelSize(NextPanelSize(view_.size, -1));
      return;
    default:
      break;
  }
  QWidget::keyPressEvent(e);
}

void PanelWindow::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  // A right-button press on the background drags the panel like any other press: its release
  // opens the menu if the pointer did not move (mouseReleaseEvent).
  if (e->reason() == QContextMenuEvent::Mouse && state_.drag.what == Drag::Window) return;
  // The menu key, or a right-click on a key.
  ShowMenu(e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : mapToGlobal(rect().center()));
}

// The menu: the three sizes, stopping the sound, help.
void PanelWindow::AddPreviewEntries(QMenu& menu) {
  QAction* follow = menu.addAction(QString::fromUtf8(texts::kMenuFollowKnobs));
  follow->setCheckable(true);
  follow->setChecked(state_.followKnobs);
  connect(follow, &QAction::triggered, this,
          [this](bool on) { SetFollowKnobs(state_, platform_, on); });
  QAction* loop = menu.addAction(QString::fromUtf8(texts::kMenuLoopPreview));
  loop->setCheckable(true);
  loop->setChecked(state_.loopPreview);
  connect(loop, &QAction::triggered, this,
          [this](bool on) { SetLoopPreview(state_, platform_, on); });
  connect(menu.addAction(QString::fromUtf8(texts::kMenuSoundWindow)), &QAction::triggered, this,
          [this] { ShowSoundWindow(); });
}

void PanelWindow::ShowMenu(QPoint at) {
  delete menu_.data();
  menu_ = new QMenu(this);
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  auto* sizes = new QActionGroup(menu_);
  for (size_t i = 0; i < kPanelSizes.size(); ++i) {
    const qreal size = kPanelSizes[i];
    QAction* a = menu_->addAction(QString::fromUtf8(texts::kMenuSizes[i]));
    a->setCheckable(true);
    a->setChecked(size == view_.size);
    sizes->addAction(a);
    connect(a, &QAction::triggered, this, [this, size] { SetPanelSize(size); });
  }
  menu_->addSeparator();
  AddPreviewEntries(*menu_);
  menu_->addSeparator();
  connect(menu_->addAction(QString::fromUtf8(texts::kMenuStopSound)), &QAction::triggered, this,
          [this] { StopTheSound(); });
  connect(menu_->addAction(QString::fromUtf8(texts::kMenuHelp)), &QAction::triggered, this,
          [this] { ShowHelp(); });
  menu_->popup(at);
}

// Files dropped on the panel: a sound file on a slot becomes its source, as Eject would make it;
// a preset anywhere is loaded, as Preset Load would load it. A drag that brings no local file,
// or one that would do nothing where it is, is refused.
namespace {

// The first local file a drag brings; a folder is none (Eject would not pick one either).
std::string LocalFileOf(const QMimeData* data) {
  if (!data || !data->hasUrls()) return "";
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir())
      return QDir::toNativeSeparators(url.toLocalFile()).toStdString();
  return "";
}

}  // namespace

std::string PanelWindow::DroppedFile(const QMimeData* data, QPointF at) const {
  const std::string path = LocalFileOf(data);
  const QPointF p = at / view_.size;
  return DropOf(path, SlotAt(p.x(), p.y())) == Drop::Nothing ? "" : path;
}

// A drag that brings a local file is taken in wherever it enters: Qt sends a drag whose enter
// was refused no further moves, so a sound file entering over the background could never
// reach a slot. Where it may land is judged at every move.
void PanelWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (LocalFileOf(e->mimeData()).empty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  dragMoveEvent(e);
  // Taken in even where it may not land yet.
  e->acceptProposedAction();
}

void PanelWindow::dragMoveEvent(QDragMoveEvent* e) {
  if (DroppedFile(e->mimeData(), e->position()).empty())
    e->ignore();
  else
    e->acceptProposedAction();
}

void PanelWindow::dropEvent(QDropEvent* e) {
  const std::string path = DroppedFile(e->mimeData(), e->position());
  if (path.empty()) {
    e->ignore();
    return;
  }
  e->acceptProposedAction();
  const QPointF p = e->position() / view_.size;
  const std::optional<Slot> slot = SlotAt(p.x(), p.y());
  if (DropOf(path, slot) == Drop::Preset)
    PresetLoadFile(state_, platform_, path);
  else
    TakeSource(state_, platform_, *slot, path);
  Follow();
  Refresh();
}

// Dragging the panel by its background. The window system's own move is asked for on the first
// movement (it is the only move a Wayland compositor allows); where it declines, the panel
// follows the pointer itself, keeping the point where it was grabbed under the pointer.
void PanelWindow::mousePressEvent(QMouseEvent* e) {
  if (e->buttons() != e->button()) return;
  ShowFocus(false);
  WindowDragPress(state_);
  grab_ = e->position();
  pressButton_ = e->button();
  pressedAt_ = e->globalPosition();
  moveTried_ = false;
  systemMove_ = false;
  setCursor(Qt::SizeAllCursor);
}

void PanelWindow::mouseMoveEvent(QMouseEvent* e) {
  if (state_.drag.what != Drag::Window) return;
  if (e->buttons() == Qt::NoButton) {
    EndWindowDrag();
    return;
  }
  // The right button's press is a click, for the menu, until the pointer has gone the distance
  // that starts a drag: a hand that shakes a pixel still gets the menu.
  if (pressButton_ == Qt::RightButton &&
      (e->globalPosition() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  pressButton_ = Qt::NoButton;
  if (systemMove_) return;
  if (!moveTried_) {
    moveTried_ = true;
    if (QWindow* w = windowHandle(); w && w->startSystemMove()) {
      systemMove_ = true;
      // The window system may keep the release to itself; the next plain move ends the drag.
      setMouseTracking(true);
      return;
    }
  }
  const QPointF pointer = e->globalPosition();
  if (WindowDragMove(state_, static_cast<float>(pointer.x() * layout::kTwipsPerPixel),
                     static_cast<float>(pointer.y() * layout::kTwipsPerPixel),
                     static_cast<float>(grab_.x() * layout::kTwipsPerPixel),
                     static_cast<float>(grab_.y() * layout::kTwipsPerPixel)))
    move(qRound(state_.drag.windowX / layout::kTwipsPerPixel),
         qRound(state_.drag.windowY / layout::kTwipsPerPixel));
}

void PanelWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->buttons() != Qt::NoButton) return;
  const bool rightClick = state_.drag.what == Drag::Window && pressButton_ == Qt::RightButton &&
                          e->button() == Qt::RightButton;
  EndWindowDrag();
  if (rightClick) ShowMenu(e->globalPosition().toPoint());
}

void PanelWindow::EndWindowDrag() {
  WindowDragRelease(state_);
  pressButton_ = Qt::NoButton;
  systemMove_ = false;
  setMouseTracking(false);
  unsetCursor();
}

}  // namespace orvane
