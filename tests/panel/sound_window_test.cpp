// The sound window with real files read by the player module's reader, offscreen: what each row
// says, reading off the GUI thread, the position line following what plays, a click in the
// preview asking to play from there, and a changed preview read again.
#include "panel/sound_window.h"

#include <sndfile.h>

#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

#include "core/texts.h"
#include "platform/sound_picture_reader.h"

using namespace orvane;

namespace {

// `seconds` of 8 kHz sound in `channels` channels: a 200 Hz sine at `amplitude`.
void WriteSine(const QString& path, double seconds, int channels, float amplitude) {
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
  QVERIFY(f);
  const auto frames = static_cast<sf_count_t>(seconds * 8000);
  std::vector<float> samples;
  for (sf_count_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples.push_back(amplitude * static_cast<float>(std::sin(2 * M_PI * 200 * i / 8000.0)));
  QCOMPARE(sf_writef_float(f, samples.data(), frames), frames);
  sf_close(f);
}

}  // namespace

class SoundWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    modulator_ = dir_.filePath("voice.wav");
    preview_ = dir_.filePath("vocoder.tmp");
    WriteSine(modulator_, 1.0, 1, 0.5f);
    WriteSine(preview_, 2.0, 2, 0.25f);
    playing_ = {};
    playedFrom_.reset();
    offThread_ = true;
    SoundWindowFeed feed;
    feed.read = [this](const std::string& path, int columns) {
      if (QThread::currentThread() == qApp->thread()) offThread_ = false;
      return ReadSoundPicture(path, columns);
    };
    feed.playing = [this] { return playing_; };
    feed.playFrom = [this](double seconds) { playedFrom_ = seconds; };
    window_ = std::make_unique<SoundWindow>(std::move(feed));
    window_->resize(620, 380);
  }
  void cleanup() {
    window_.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  void rowsSayWhatTheyHold() {
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    QVERIFY(window_->Reading(SoundWindow::kModulator));
    QTRY_VERIFY(!window_->Reading(SoundWindow::kModulator) &&
                !window_->Reading(SoundWindow::kPreview));
    QVERIFY(offThread_);
    QCOMPARE(window_->Facts(SoundWindow::kModulator),
             QStringLiteral("voice.wav  0:01.0, 8000 Hz, 1 channel"));
    QCOMPARE(window_->Facts(SoundWindow::kCarrier), QString::fromUtf8(texts::kSoundNoFile));
    QCOMPARE(window_->Facts(SoundWindow::kPreview),
             QStringLiteral("vocoder.tmp  0:02.0, 8000 Hz, 2 channels"));
    QCOMPARE(window_->Picture(SoundWindow::kPreview).channels, 2);
    // Not recorded from the current settings: the preview's row says so, whatever an old file holds.
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), false);
    QCOMPARE(window_->Facts(SoundWindow::kPreview), QString::fromUtf8(texts::kSoundNotRecorded));
    // A file that is not sound says why.
    QFile text(dir_.filePath("notes.wav"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a sound\n");
    text.close();
    window_->SetSounds(modulator_.toStdString(), text.fileName().toStdString(), "", false);
    QTRY_VERIFY(!window_->Reading(SoundWindow::kCarrier));
    QVERIFY(window_->Facts(SoundWindow::kCarrier)
                .startsWith(QStringLiteral("notes.wav  ") +
                            QString::fromUtf8(texts::kSoundUnreadable)));
  }

  void thePositionLineFollowsWhatPlays() {
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    window_->show();
    QTRY_VERIFY(window_->Picture(SoundWindow::kPreview).ok());
    QCOMPARE(window_->PositionX(), -1.0);  // nothing plays
    const QRectF wave = window_->WaveRect(SoundWindow::kPreview);
    playing_ = {preview_.toStdString(), 0.5};  // a quarter of the way
    QTRY_COMPARE(window_->PositionX(), wave.left() + wave.width() / 4);
    QVERIFY(window_->Level() > 0.2f && window_->Level() <= 0.26f);
    const int x1 = qRound(window_->PositionX());
    const QImage first = window_->grab().toImage();
    playing_ = {preview_.toStdString(), 1.5};
    QTRY_COMPARE(window_->PositionX(), wave.left() + wave.width() * 3 / 4);
    const QImage later = window_->grab().toImage();
    const qreal dpr = first.devicePixelRatio();
    const int y = qRound(wave.top() + 3);  // above the waveform: only the line is drawn there
    const auto at = [&](const QImage& image, int x) {
      return image.pixelColor(qRound(x * dpr), qRound(y * dpr));
    };
    QVERIFY(at(first, x1).lightness() > 200);
    QVERIFY(at(later, x1).lightness() < 50);  // the line has moved on
    QVERIFY(at(later, qRound(window_->PositionX())).lightness() > 200);
    // The modulator plays (a slot's Play): the line is in its row.
    playing_ = {modulator_.toStdString(), 0.5};
    const QRectF voice = window_->WaveRect(SoundWindow::kModulator);
    QTRY_COMPARE(window_->PositionX(), voice.left() + voice.width() / 2);
    playing_ = {};
    QTRY_COMPARE(window_->PositionX(), -1.0);
  }

  // A clock of the playing position beside the line: right of it, or left of it near the box's
  // end, drawn in the position's light on the box's black.
  void aClockBesideTheLine() {
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    window_->show();
    QTRY_VERIFY(window_->Picture(SoundWindow::kPreview).ok());
    QCOMPARE(window_->ClockText(), QString());
    const QRectF wave = window_->WaveRect(SoundWindow::kPreview);
    playing_ = {preview_.toStdString(), 0.54};
    QTRY_COMPARE(window_->ClockText(), QStringLiteral("0:00.5"));
    QRectF clock = window_->ClockRect();
    QVERIFY(clock.left() > window_->PositionX());
    QVERIFY(wave.contains(clock));
    const QImage shown = window_->grab().toImage();
    const qreal dpr = shown.devicePixelRatio();
    int lit = 0;
    for (int y = qRound(clock.top() * dpr); y < qRound(clock.bottom() * dpr); ++y)
      for (int x = qRound(clock.left() * dpr); x < qRound(clock.right() * dpr); ++x)
        if (shown.pixelColor(x, y).lightness() > 150) ++lit;
    QVERIFY(lit > 10);
    playing_ = {preview_.toStdString(), 1.99};
    QTRY_COMPARE(window_->ClockText(), QStringLiteral("0:02.0"));
    clock = window_->ClockRect();
    QVERIFY(clock.right() < window_->PositionX());
    QVERIFY(wave.contains(clock));
    playing_ = {};
    QTRY_COMPARE(window_->ClockText(), QString());
  }

  // At the panel's size 2x the window's measures and text are twice as large, and so is it.
  void itGrowsWithThePanel() {
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    const QRectF small = window_->WaveRect(SoundWindow::kModulator);
    const int text = QFontMetrics(window_->font()).height();
    window_->SetScale(2);
    QCOMPARE(window_->size(), QSize(1240, 760));
    QCOMPARE(window_->minimumSize(), QSize(640, 520));
    const QRectF large = window_->WaveRect(SoundWindow::kModulator);
    QCOMPARE(large.left(), 2 * small.left());
    QCOMPARE(large.top(), 2 * small.top());
    QCOMPARE(large.height(), 2 * small.height());
    QVERIFY(QFontMetrics(window_->font()).height() >= 2 * text - 2);
    window_->SetScale(1);
    QCOMPARE(window_->size(), QSize(620, 380));
    QCOMPARE(window_->WaveRect(SoundWindow::kModulator), small);
  }

  void aClickInThePreviewPlaysFromThere() {
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    window_->show();
    QTRY_VERIFY(window_->Picture(SoundWindow::kPreview).ok());
    const QRectF wave = window_->WaveRect(SoundWindow::kPreview);
    QTest::mouseClick(window_.get(), Qt::LeftButton, {},
                      QPointF(wave.left() + wave.width() * 0.1, wave.center().y()).toPoint());
    QVERIFY(playedFrom_);
    QVERIFY(std::abs(*playedFrom_ - 0.2) < 0.01);
    playedFrom_.reset();
    const QRectF voice = window_->WaveRect(SoundWindow::kModulator);  // the modulator's row
    QTest::mouseClick(window_.get(), Qt::LeftButton, {}, voice.center().toPoint());
    QVERIFY(!playedFrom_);
  }

  void aRewrittenPreviewIsReadAgain() {
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    QTRY_VERIFY(window_->Picture(SoundWindow::kPreview).ok());
    QCOMPARE(window_->Picture(SoundWindow::kPreview).frames, 16000);
    // A render replaces the file (a new one renamed over it, as the engine writes).
    const QString fresh = dir_.filePath("fresh.wav");
    WriteSine(fresh, 3.0, 1, 0.9f);
    QVERIFY(::rename(fresh.toLocal8Bit().constData(), preview_.toLocal8Bit().constData()) == 0);
    window_->SetSounds(modulator_.toStdString(), "", preview_.toStdString(), true);
    QTRY_COMPARE(window_->Picture(SoundWindow::kPreview).frames, 24000);
    QCOMPARE(window_->Picture(SoundWindow::kPreview).channels, 1);
  }

 private:
  QTemporaryDir dir_;
  QString modulator_, preview_;
  PlayingSound playing_;
  std::optional<double> playedFrom_;
  std::atomic<bool> offThread_{true};
  std::unique_ptr<SoundWindow> window_;
};

QTEST_MAIN(SoundWindowTest)
#include "sound_window_test.moc"
