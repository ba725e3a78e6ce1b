// The panel window: the skinned control panel. A borderless window drawn from bitmaps; every
// control sits where the layout table says and is named as it says (findChild by name reaches it).
#pragma once

#include <QLabel>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform.h"
#include "core/runs.h"
#include "core/state.h"
#include "panel/layout.h"
#include "panel/undo.h"
#include "panel/sound_window.h"
#include "panel/widgets.h"

class QMimeData;

namespace orvane {

// Where a window of `size` goes beside `panel` on `screen`, `gap` pixels from it: on the panel's
// right where the screen has room, else on its left; where neither side has room, on the side
// with more, narrowed to it (down to `smallest`). Always on the screen, level with the panel's
// top where it can be.
QRect BesidePanel(const QRect& panel, QSize size, QSize smallest, const QRect& screen, int gap);

class PanelWindow : public QWidget {
  Q_OBJECT
 public:
  // Created hidden; the start-up shows it after the setup dialog's OK. Its size and place are
  // the ones the user's settings keep.
  PanelWindow(PanelState& state, const SetupState& setup, Platform& platform,
              QWidget* parent = nullptr);

  // Brings every control up to date with the state record; called after every operation.
  void Refresh();

  // What F1 and the menu's Help open: the help window.
  void SetHelp(std::function<void()> showHelp) { showHelp_ = std::move(showHelp); }

  // The size the panel is shown at (1, 1.5 or 2 times the layout's pixels). SetPanelSize keeps
  // it in the settings for the next start.
  qreal PanelSize() const { return view_.size; }
  void SetPanelSize(qreal size);

  // The lit frames: Record from a Record for at least its timer and while its render runs, the
  // Wav Out socket while its render runs, Play from a Play for at least its timer and while its
  // sound plays.
  bool RecordLit() const;
  bool SocketLit() const;
  bool PlayLit() const;

  // The right-click menu, while it is up (else null).
  QMenu* Menu() const { return menu_.data(); }

  // The sound window (opened from the menu and by F2), made when first opened; null before.
  SoundWindow* Sounds() const { return soundWindow_; }
  void ShowSoundWindow();

  // A note on the panel that waits for nobody: the words of a complete render where no
  // desktop notification could be shown. It goes by itself after a while; its link opens the
  // file's folder.
  void ShowNote(const std::string& summary, const std::string& body, const std::string& path);
  QLabel* Note() const { return note_.data(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void moveEvent(QMoveEvent*) override;
  // However the panel is closed (the window manager, Alt+F4), the program ends, as it does by
  // the close button; a help window still open does not keep it going.
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // The constructor's steps.
  void SetUpWindow();
  void AddControl(const layout::Control& c);
  QWidget* AddKnob(const layout::Control& c);
  QWidget* AddLamp(const layout::Control& c);
  QWidget* AddTextField(const layout::Control& c);
  QWidget* AddButton(const layout::Control& c);
  // A lit frame's timer: named `name`, ends the frame `lit` after `ms`.
  void SetUpLitTimer(QTimer& timer, const char* name, int ms, bool& lit);

  void PlaceControls();
  // The sound window beside the panel.
  void PlaceSoundWindow();

  void Clicked(layout::Role role);
  // What an operation started calls when it ends: a redraw, while the panel is there.
  Changed Redraw();
  // A knob or a source changed: while the preview plays, it follows (FollowKnobs).
  void Follow();
  // The menu's entries for the preview: Follow the Knobs, Loop the Preview, Sound Window.
  void AddPreviewEntries(QMenu& menu);
  // The menu's Recent Presets.
  void AddRecentPresets(QMenu& menu);
  // The menu's Undo and Redo, and Load the Demo Sounds.
  void AddUndoEntries(QMenu& menu);
  void AddDemoEntry(QMenu& menu);
  // Ctrl+Z and the menu's Undo (redo: Ctrl+Shift+Z and Redo).
  void StepBack(bool redo);
  void EndWindowDrag();
  // Ends the program at once, keeping the place the panel was just moved to.
  void EndProgram();
  void ShowHelp();
  // Escape and the menu's Stop the Sound.
  void StopTheSound();
  void ShowFocus(bool shown);
  void ShowMenu(QPoint at);
  // The local file a drag brings, when it would do something where it is; else "".
  std::string DroppedFile(const QMimeData* data, QPointF at) const;

  PanelState& state_;
  // Knob and source changes, for Ctrl+Z and Ctrl+Shift+Z; the settings as a knob's drag began.
  UndoHistory history_;
  PanelSettings beforeTurn_;
  const SetupState& setup_;
  Platform& platform_;
  PanelArt art_;
  PanelView view_;
  std::function<void()> showHelp_;

  std::array<KnobWidget*, 3> knobs_{};  // knob n at n - 1
  std::array<LampWidget*, 3> lamps_{};
  std::array<bool, 3> lampsLit_{};  // as screen readers were last told
  PanelButton* recordButton_ = nullptr;
  PanelButton* playButton_ = nullptr;
  PanelButton* socket_ = nullptr;
  TextField* modulatorField_ = nullptr;
  TextField* carrierField_ = nullptr;
  TextField* display_ = nullptr;
  // Every control with its layout entry, in the layout's order.
  std::vector<std::pair<QWidget*, const layout::Control*>> controls_;
  QPointer<QMenu> menu_;

  QTimer recordLitTimer_;  // holds the Record button's lit frame at least this long
  QTimer playLitTimer_;    // holds the Play button's lit frame at least this long
  QTimer placeKeptTimer_;  // keeps the panel's place in the settings once it stands still
  QTimer dragPauseTimer_;  // a knob drag that pauses this long is followed, as a release is
  SoundWindow* soundWindow_ = nullptr;
  QPoint soundWindowPlace_;  // where PlaceSoundWindow put it last
  QPointer<QLabel> note_;
  QTimer noteTimer_;
  bool recordLit_ = false;
  bool playLit_ = false;

  // The window drag: where the panel was grabbed (logical pixels from its top left), and whether
  // the window system has taken the move over.
  QPointF grab_;
  // The button of the press, while a right-button press has not moved far enough to drag:
  // its release opens the menu.
  Qt::MouseButton pressButton_ = Qt::NoButton;
  QPointF pressedAt_;  // global
  bool moveTried_ = false;
  bool systemMove_ = false;
};

}  // namespace orvane
