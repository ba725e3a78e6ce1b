// The sound window: the modulator, the carrier and the preview as waveforms, each with its
// length, rate and channels; a line at the playing position that moves while the sound plays;
// the level of what plays; a click in the preview plays it from there. The pictures are read
// off the GUI thread (by `read`, which the player module provides) and drawn when they arrive;
// a file is read again when it changes (the preview after a render).
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "core/sound_picture.h"

namespace orvane {

// What the window asks of the program.
struct SoundWindowFeed {
  // The picture of a file in that many columns; called on a worker thread.
  std::function<SoundPicture(const std::string& path, int columns)> read;
  // What plays now; asked on the GUI thread, many times a second while the window shows.
  std::function<PlayingSound()> playing;
  // A click in the preview's waveform: play the preview from that second.
  std::function<void(double seconds)> playFrom;
};

class SoundWindow : public QWidget {
  Q_OBJECT
 public:
  // The window's rows, top to bottom.
  enum Row { kModulator, kCarrier, kPreview, kRows };

  explicit SoundWindow(SoundWindowFeed feed, QWidget* parent = nullptr);
  ~SoundWindow() override;

  // The files the rows show ("" for none; `previewRecorded` says whether the preview holds a
  // Record's render yet). A file that is new, or changed on disk since it was read, is read
  // again.
  void SetSounds(const std::string& modulator, const std::string& carrier,
                 const std::string& preview, bool previewRecorded);

  // What a row shows, for tests: its picture once read, the text beside its name, and the
  // playing position's x in the widget's logical pixels (-1: none).
  const SoundPicture& Picture(Row row) const { return rows_[row].picture; }
  QString Facts(Row row) const;
  bool Reading(Row row) const { return rows_[row].reading != 0; }
  qreal PositionX() const;
  // The clock of the playing position beside the line ("0:03.2"), and where it is drawn ("" and
  // an empty rectangle while no line shows).
  QString ClockText() const;
  QRectF ClockRect() const;
  // The level of what plays now (0 to 1), and what the meter shows of it: the level, falling
  // back slowly after a peak.
  float Level() const { return level_; }
  float ShownLevel() const { return shownLevel_; }
  // Where the waveform of a row is drawn, in the widget's logical pixels.
  QRectF WaveRect(Row row) const;

  QSize sizeHint() const override;

  // The panel's size (1, 1.5 or 2): the window's measures and text grow with it, and its size.
  void SetScale(qreal scale);
  qreal Scale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  struct RowState {
    std::string path;
    qint64 stamp = 0;  // the file's modification time and size when read, hashed
    SoundPicture picture;
    int reading = 0;  // the number of the read under way, 0 when none
    bool recorded = true;
  };
  void Read(Row row);
  void Arrived(Row row, int serial, SoundPicture picture);
  void Poll();
  QRectF LevelRect() const;

  // A measure of the window at its scale.
  qreal M(int pixels) const { return pixels * scale_; }

  SoundWindowFeed feed_;
  qreal scale_ = 1;
  QFont baseFont_;
  std::array<RowState, kRows> rows_;
  int reads_ = 0;
  QTimer poll_;
  PlayingSound playing_;
  float level_ = 0;
  float shownLevel_ = 0;  // falls back slowly, as a meter's needle does
};

}  // namespace orvane
