// The panel window's events: painting, showing and closing, the keys and the focus, the menu,
// files dropped on it, and the drag of the window by its background.
#include <sys/stat.h>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWindow>

#include "core/runs.h"
#include "core/texts.h"
#include "panel/keys.h"
#include "panel/panel_view.h"
#include "panel/panel_window.h"
#include "panel/source_slots.h"
#include "panel/window_drag.h"
#include "presets/presets.h"
#include "setup/config_file.h"

namespace orvane {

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

// The panel's keys (panel/keys.h), whichever of its controls has the focus.
void PanelWindow::keyPressEvent(QKeyEvent* e) {
  const keys::Binding* binding = keys::BindingOf(e->key(), e->modifiers());
  if (!binding) {
    QWidget::keyPressEvent(e);
    return;
  }
  using keys::Command;
  switch (binding->command) {
    case Command::Help:
      ShowHelp();
      break;
    case Command::StopSound:
      StopTheSound();
      break;
    case Command::SoundWindow:
      ShowSoundWindow();
      break;
    case Command::SizeUp:
      SetPanelSize(NextPanelSize(view_.size, +1));
      break;
    case Command::SizeDown:
      SetPanelSize(NextPanelSize(view_.size, -1));
      break;
    case Command::Undo:
    case Command::Redo:
      StepBack(binding->command == Command::Redo);
      break;
    case Command::PresetLoad:
      Clicked(layout::Role::PresetLoad);
      break;
    case Command::PresetStore:
      Clicked(layout::Role::PresetStore);
      break;
    case Command::Record:
      Clicked(layout::Role::Record);
      break;
    case Command::Quit:
      EndProgram();  // as the close button
      break;
  }
}

void PanelWindow::contextMenuEvent(QContextMenuEvent* e) {
  e->accept();
  // A right-button press on the background drags the panel like any other press: its release
  // opens the menu if the pointer did not move (mouseReleaseEvent).
  if (e->reason() == QContextMenuEvent::Mouse && state_.drag.what == Drag::Window) return;
  // The menu key, or a right-click on a key.
  ShowMenu(e->reason() == QContextMenuEvent::Mouse ? e->globalPos() : mapToGlobal(rect().center()));
}

// The menu: the demo sounds, Undo and Redo, the three sizes, the preview's entries, the demo sounds, Recent
// Presets, stopping the sound, help.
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

// The presets stored or loaded last, newest first: an entry loads its preset as Preset Load
// would (a step back for Undo).
void PanelWindow::AddRecentPresets(QMenu& menu) {
  QMenu* recent = menu.addMenu(QString::fromUtf8(texts::kMenuRecentPresets));
  const std::vector<std::string> paths = RecentPresets(platform_);
  recent->setEnabled(!paths.empty());
  for (const std::string& path : paths) {
    QString shown = QString::fromStdString(path);
    shown.replace('&', QStringLiteral("&&"));  // a path's "&" is no shortcut mark
    connect(recent->addAction(shown), &QAction::triggered, this, [this, path] {
      const PanelSettings before = SettingsOf(state_);
      if (PresetLoadFile(state_, platform_, path)) RememberChange(history_, before, state_);
      Follow();
      Refresh();
    });
  }
}

void PanelWindow::StepBack(bool redo) {
  if (redo ? Redo(state_, history_) : Undo(state_, history_)) {
    Follow();
    Refresh();
  }
}

// The demo sounds into the slots, one click from a first start (a step back for Undo); not to
// be had where they are not found beside the program.
void PanelWindow::AddDemoEntry(QMenu& menu) {
  const DemoSounds demo = FindDemoSounds(QCoreApplication::applicationDirPath().toStdString());
  QAction* load = menu.addAction(QString::fromUtf8(texts::kMenuDemoSounds));
  load->setEnabled(!demo.folder.empty());
  connect(load, &QAction::triggered, this, [this, demo] {
    const PanelSettings before = SettingsOf(state_);
    TakeDemoSounds(state_, platform_, demo.voice, demo.synth);
    RememberChange(history_, before, state_);
    Follow();
    Refresh();
  });
}

// Undo and Redo, each naming what it would change ("Undo Band Count"), with its key.
void PanelWindow::AddUndoEntries(QMenu& menu) {
  for (const bool redo : {false, true}) {
    const std::string name = redo ? RedoName(state_, history_) : UndoName(state_, history_);
    QString text = QString::fromUtf8(redo ? texts::kMenuRedo : texts::kMenuUndo);
    if (!name.empty()) text += QLatin1Char(' ') + QString::fromUtf8(name);
    text += QLatin1Char('\t') +
            QString::fromUtf8(keys::ShownKeyOf(redo ? keys::Command::Redo : keys::Command::Undo));
    QAction* step = menu.addAction(text);
    step->setEnabled(!name.empty());
    connect(step, &QAction::triggered, this, [this, redo] { StepBack(redo); });
  }
}

void PanelWindow::ShowMenu(QPoint at) {
  delete menu_.data();
  menu_ = new QMenu(this);
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  AddDemoEntry(*menu_);
  menu_->addSeparator();
  AddUndoEntries(*menu_);
  menu_->addSeparator();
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
  AddRecentPresets(*menu_);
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

// The first local file a drag brings, as the bytes the file system names it by (a name that is
// not UTF-8 comes percent-escaped, and would lose its bytes as text); a folder is none (Eject
// would not pick one either).
std::string LocalFileOf(const QMimeData* data) {
  if (!data || !data->hasUrls()) return "";
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    struct stat st;
    if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return path.toStdString();
  }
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
  const PanelSettings before = SettingsOf(state_);
  const QPointF p = e->position() / view_.size;
  const std::optional<Slot> slot = SlotAt(p.x(), p.y());
  if (DropOf(path, slot) == Drop::Preset)
    PresetLoadFile(state_, platform_, path);
  else
    TakeSource(state_, platform_, *slot, path);
  RememberChange(history_, before, state_);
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
