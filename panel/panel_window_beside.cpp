// What the panel shows beside itself: the sound window, kept beside the panel as it grows, and
// the note of a complete render by the socket.
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QUrl>
#include <cmath>

#include "core/runs.h"
#include "core/texts.h"
#include "panel/panel_window.h"
#include "panel/sound_window.h"

namespace orvane {

namespace {

// Between the panel and the sound window beside it, at size 1x.
constexpr int kSoundWindowGap = 8;

}  // namespace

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
    soundWindow_->SetScale(view_.size);
    PlaceSoundWindow();
    Refresh();
  }
  soundWindow_->show();
  soundWindow_->raise();
  soundWindow_->activateWindow();
}

QRect BesidePanel(const QRect& panel, QSize size, QSize smallest, const QRect& screen, int gap) {
  const int right = screen.right() - (panel.right() + gap);
  const int left = (panel.left() - gap) - screen.left();
  const bool onRight = right >= size.width() || (left < size.width() && right >= left);
  const int room = std::max(onRight ? right : left, smallest.width());
  const int width = std::min(size.width(), room);
  const int height = std::max(std::min(size.height(), screen.height()), smallest.height());
  int x = onRight ? panel.right() + gap + 1 : panel.left() - gap - width;
  x = std::max(screen.left(), std::min(x, screen.right() + 1 - width));
  const int y = std::max(screen.top(), std::min(panel.top(), screen.bottom() + 1 - height));
  return QRect(x, y, width, height);
}

void PanelWindow::PlaceSoundWindow() {
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())
                           ->availableGeometry();
  const QRect place = BesidePanel(frameGeometry(), soundWindow_->size(),
                                  soundWindow_->minimumSize(), screen,
                                  static_cast<int>(std::lround(kSoundWindowGap * view_.size)));
  soundWindow_->move(place.topLeft());
  if (place.size() != soundWindow_->size()) soundWindow_->resize(place.size());
  soundWindowPlace_ = soundWindow_->pos();
}

void PanelWindow::ShowNote(const std::string& summary, const std::string& body,
                           const std::string& path) {
  delete note_.data();
  // A tooltip-like window by the socket: it takes no focus and waits for nobody.
  note_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
  note_->setObjectName(QStringLiteral("renderNote"));
  note_->setTextFormat(Qt::RichText);
  const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  // The link's colour in its own style: a label's style sheet does not reach the links of its
  // rich text, which kept the palette's dark blue on the black note.
  note_->setText(QStringLiteral("<b>%1</b><br>%2<br><a href=\"%3\" style=\"color: %5\">%4</a>")
                     .arg(QString::fromStdString(summary).toHtmlEscaped(),
                          QString::fromStdString(body).toHtmlEscaped(),
                          QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded),
                          QString::fromUtf8(texts::kNotifyOpenFolder),
                          QStringLiteral("rgb(96, 255, 128)")));
  // The link shows the file in its folder, selected, as the notification's Open Folder does.
  connect(note_.data(), &QLabel::linkActivated, this,
          [this, path](const QString&) { platform_.ShowFile(path); });
  note_->setStyleSheet(QStringLiteral(
      "QLabel { background: black; color: rgb(0, 200, 80); border: 1px solid rgb(0, 128, 0); "
      "padding: 6px; }"));
  note_->adjustSize();
  const QRect socket = socket_->geometry();
  // On the screen, however long the words: a long file name made it wider than the room left
  // of the socket.
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())
                           ->availableGeometry();
  QPoint at = mapToGlobal(QPoint(socket.right() - note_->width(), socket.top() - note_->height()));
  at.setX(std::max(screen.left(), std::min(at.x(), screen.right() + 1 - note_->width())));
  at.setY(std::max(screen.top(), at.y()));
  note_->move(at);
  note_->show();
  noteTimer_.start();
}

}  // namespace orvane
