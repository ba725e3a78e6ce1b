/*
 * Draws the waves of the modulator, the carrier and the preview, with a line and a clock where the
 * sound plays and a level meter below, and plays the preview from a clicked point. SetSounds finds
 * which rows changed, Read has a pool thread make the picture, and Arrived takes it in on the GUI
 * thread, so the rows themselves need no lock. While the window shows, a timer has Poll ask the
 * feed what plays and turn the answer into the state paintEvent draws. Painting and the mouse take
 * their boxes from WaveRect, so a click means the point drawn under it.
 */
#include "panel/sound_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "core/texts.h"
#include "files/paths.h"

namespace orvane {

namespace {

// The window's measures, in logical pixels at the panel's size 1x (SetScale).
constexpr int kMargin = 12;
constexpr int kTitleHeight = 20;
constexpr int kRowGap = 10;
constexpr int kLevelHeight = 22;
constexpr int kLevelCaptionWidth = 44;
constexpr int kLevelTextWidth = 64;
constexpr QSize kStartSize(620, 380);
constexpr QSize kSmallest(320, 260);
// How many columns a picture is read in: enough for the window at its widest on a 2x screen.
constexpr int kColumns = 4096;
// How often the position and the level are asked for while the window shows.
constexpr int kPollMs = 30;
// The meter: from this many decibels below full scale to full scale; a level falls back by at
// most this much a second.
constexpr float kMeterFloorDb = -60;
constexpr float kMeterFallDbPerSecond = 24;

// The panel's colours: phosphor green on black, the brushed metal's dark grey around.
const QColor kBackground(0x1c, 0x1d, 0x1f);
const QColor kWaveBox(0, 0, 0);
const QColor kWave(40, 200, 80);
const QColor kWaveDim(0, 90, 30);
const QColor kCentreLine(0, 60, 20);
const QColor kText(210, 214, 218);
const QColor kFacts(0, 170, 60);
const QColor kPosition(230, 255, 230);
const QColor kMeterLow(40, 200, 80);
const QColor kMeterHigh(230, 180, 40);
const QColor kMeterTop(230, 60, 40);

// Folds the time of the last change and the size into one number, so a file rewritten under the
// same name gets another stamp. 0 stands for a file that is not there; Read and Facts rely on
// that.
qint64 StampOf(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.exists()) return 0;
  return info.lastModified().toMSecsSinceEpoch() * 1'000'003 + info.size();
}

// Full scale is 0 dB and half of it about -6 dB. Levels above 1 count as 1, and zero or less gives
// the floor without reaching the logarithm, so the result stays within -60 to 0.
float Decibels(float level) {
  return level > 0 ? std::max(kMeterFloorDb, 20 * std::log10(std::min(level, 1.0f)))
                   : kMeterFloorDb;
}

}  // namespace

SoundWindow::SoundWindow(SoundWindowFeed feed, QWidget* parent)
    : QWidget(parent, Qt::Window), feed_(std::move(feed)) {
  setObjectName(QStringLiteral("soundWindow"));
  setWindowTitle(QString::fromUtf8(texts::kSoundWindowCaption));
  // Kept before any scaling: SetScale works from this font each time, so rounding does not add up
  // over several size changes.
  baseFont_ = font();
  setMinimumSize(kSmallest);
  resize(kStartSize);
  // Without tracking, moves would come only with a button held, and the hand cursor and hint over
  // the preview would not appear.
  setMouseTracking(true);
  // Qt no longer clears the window before a paint, so paintEvent has to fill the whole of it
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

SoundWindow::~SoundWindow() = default;

QSize SoundWindow::sizeHint() const { return kStartSize * scale_; }

void SoundWindow::SetScale(qreal scale) {
  if (scale == scale_) return;
  // The window keeps its shape: its size grows or shrinks with its measures.
  const QSizeF size = QSizeF(this->size()) * (scale / scale_);
  scale_ = scale;
  QFont scaled = baseFont_;
  // A font set in points reports a pixel size of -1, so it is scaled by its point size instead.
  if (baseFont_.pixelSize() > 0)
    scaled.setPixelSize(static_cast<int>(std::lround(baseFont_.pixelSize() * scale)));
  else
    scaled.setPointSizeF(baseFont_.pointSizeF() * scale);
  setFont(scaled);
  // The minimum has to change before the resize. Going from 2x to 1x, the old minimum of 640 by
  // 520 would stop the window from shrinking to 620 by 380.
  setMinimumSize(kSmallest * scale);
  resize(size.toSize());
  update();
}

// Can be called as often as the panel refreshes: a file is read again only when its path, its
// stamp or its recorded state differs from what the row holds. The recorded state matters for the
// preview alone; the other two rows count as recorded.
void SoundWindow::SetSounds(const std::string& modulator, const std::string& carrier,
                            const std::string& preview, bool previewRecorded) {
  const std::string* paths[kRows] = {&modulator, &carrier, &preview};
  for (int r = 0; r < kRows; ++r) {
    RowState& row = rows_[r];
    const bool recorded = r != kPreview || previewRecorded;
    const qint64 stamp = paths[r]->empty() ? 0 : StampOf(*paths[r]);
    if (row.path == *paths[r] && row.stamp == stamp && row.recorded == recorded) continue;
    row.path = *paths[r];
    row.stamp = stamp;
    row.recorded = recorded;
    Read(static_cast<Row>(r));
  }
  update();
}

// Empties the row first, so an old picture is not shown under a new name, and a result still on
// its way no longer matches. A row with no path, no file or nothing recorded stays empty.
void SoundWindow::Read(Row r) {
  RowState& row = rows_[r];
  row.picture = {};
  row.reading = 0;
  if (row.path.empty() || row.stamp == 0 || !row.recorded || !feed_.read) return;
  const int serial = ++reads_;
  row.reading = serial;
  QPointer<SoundWindow> self(this);
  // The task gets copies of the reader and the path and does not touch the window, which may
  // change or be destroyed while the file is read.
  auto read = feed_.read;
  const std::string path = row.path;
  QThreadPool::globalInstance()->start([self, read, path, r, serial] {
    SoundPicture picture = read(path, kColumns);
    // Back on the GUI thread, where the window may be gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, r, serial, picture = std::move(picture)]() mutable {
          if (self) self->Arrived(r, serial, std::move(picture));
        },
        Qt::QueuedConnection);
  });
}

void SoundWindow::Arrived(Row r, int serial, SoundPicture picture) {
  RowState& row = rows_[r];
  if (row.reading != serial) return;  // a newer read is under way, or the file went
  row.reading = 0;
  row.picture = std::move(picture);
  update();
}

// The reading state is tested before the picture, because Read empties the picture as it starts;
// the other way round, a file still being read could be called unreadable.
QString SoundWindow::Facts(Row r) const {
  const RowState& row = rows_[r];
  if (row.path.empty() || row.stamp == 0 || !row.recorded)
    return QString::fromUtf8(r == kPreview ? texts::kSoundNotRecorded : texts::kSoundNoFile);
  const QString name = QString::fromStdString(files::LastPart(row.path));
  if (row.reading) return name + QStringLiteral("  ") + QString::fromUtf8(texts::kSoundReading);
  if (!row.picture.ok())
    return name + QStringLiteral("  ") + QString::fromUtf8(texts::kSoundUnreadable) +
           QString::fromStdString(row.picture.unreadable);
  return name + QStringLiteral("  ") + QString::fromStdString(FactsText(row.picture));
}

// The rows share the height left above the meter. In the start window of 620 by 380, 380 - 24 - 22
// - 10 leaves 324, so 108 a row; less the title and the gap, a box is 78 high, and the first
// begins at 32.
QRectF SoundWindow::WaveRect(Row r) const {
  const qreal rowsHeight = height() - 2 * M(kMargin) - M(kLevelHeight) - M(kRowGap);
  const qreal rowHeight = rowsHeight / static_cast<int>(kRows);
  const qreal top = M(kMargin) + static_cast<int>(r) * rowHeight + M(kTitleHeight);
  return QRectF(M(kMargin), top, width() - 2 * M(kMargin), rowHeight - M(kTitleHeight) - M(kRowGap));
}

QRectF SoundWindow::LevelRect() const {
  return QRectF(M(kMargin) + M(kLevelCaptionWidth), height() - M(kMargin) - M(kLevelHeight),
                width() - 2 * M(kMargin) - M(kLevelCaptionWidth) - M(kLevelTextWidth), M(kLevelHeight));
}

QString SoundWindow::ClockText() const {
  return PositionX() < 0 ? QString() : QString::fromStdString(LengthText(playing_.seconds));
}

QRectF SoundWindow::ClockRect() const {
  const qreal x = PositionX();
  if (x < 0) return {};
  const QFontMetricsF metrics(font());
  const QSizeF size(metrics.horizontalAdvance(ClockText()) + M(8), metrics.height() + M(2));
  // In the row the line is in: right of the line, or left of it where the box ends.
  QRectF wave;
  // The boxes share their left and right edges, so x alone does not tell the rows apart; the path
  // does. The last match stands.
  for (int r = 0; r < kRows; ++r)
    if (const QRectF w = WaveRect(static_cast<Row>(r)); x >= w.left() && x <= w.right() &&
                                                         rows_[r].path == playing_.path)
      wave = w;
  const qreal gap = M(4);
  // With a box ending at 608 and a clock 50 wide, a line at 540 has it on the right, ending at
  // 594. At 560 it would end at 614, so it goes to the left, from 506.
  const qreal left = x + gap + size.width() <= wave.right() ? x + gap : x - gap - size.width();
  return QRectF(QPointF(left, wave.top() + M(2)), size);
}

// The x of the playing position, or -1 when nothing plays or no row has a readable picture of the
// file. Callers test for less than 0. Two seconds into a sound of eight, in a box 596 wide from
// 12, gives 12 + 149 = 161.
qreal SoundWindow::PositionX() const {
  if (playing_.path.empty()) return -1;
  // The preview first: the modulator and the carrier may be the same file as each other.
  for (int r : {kPreview, kModulator, kCarrier}) {
    const RowState& row = rows_[r];
    if (row.path != playing_.path || !row.picture.ok()) continue;
    const QRectF wave = WaveRect(static_cast<Row>(r));
    const double at = std::clamp(playing_.seconds / row.picture.Seconds(), 0.0, 1.0);
    return wave.left() + at * wave.width();
  }
  return -1;
}

void SoundWindow::Poll() {
  const PlayingSound now = feed_.playing ? feed_.playing() : PlayingSound{};
  float level = 0;
  for (int r : {kPreview, kModulator, kCarrier}) {
    if (!now.path.empty() && rows_[r].path == now.path && rows_[r].picture.ok()) {
      level = LevelAt(rows_[r].picture, now.seconds);
      break;
    }
  }
  level_ = level;
  // The meter rises at once and falls back at its pace.
  const float fall = kMeterFallDbPerSecond * kPollMs / 1000.0f;
  const float shown = std::max(Decibels(level), Decibels(shownLevel_) - fall);
  // At the floor the level becomes exactly 0, so the comparison below finds it unchanged and an
  // idle window stops repainting.
  const float next = shown <= kMeterFloorDb ? 0 : std::pow(10.0f, shown / 20);
  if (now == playing_ && next == shownLevel_) return;
  playing_ = now;
  shownLevel_ = next;
  update();
}

void SoundWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  QFont bold = font();
  bold.setBold(true);
  const qreal dpr = devicePixelRatioF();
  const qreal positionX = PositionX();
  for (int r = 0; r < kRows; ++r) {
    const RowState& row = rows_[r];
    const QRectF wave = WaveRect(static_cast<Row>(r));
    const QRectF title(wave.left(), wave.top() - M(kTitleHeight), wave.width(), M(kTitleHeight) - 3);
    p.setFont(bold);
    p.setPen(kText);
    const QString name = QString::fromUtf8(texts::kSoundNames[r]);
    p.drawText(title, Qt::AlignLeft | Qt::AlignBottom, name);
    const qreal nameWidth = QFontMetricsF(bold).horizontalAdvance(name) + 10;
    p.setFont(font());
    p.setPen(kFacts);
    p.drawText(title.adjusted(nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom,
               QFontMetrics(font()).elidedText(Facts(static_cast<Row>(r)), Qt::ElideMiddle,
                                               static_cast<int>(title.width() - nameWidth)));
    p.fillRect(wave, kWaveBox);
    const qreal mid = wave.center().y();
    p.setPen(QPen(kCentreLine, 0));
    p.drawLine(QPointF(wave.left(), mid), QPointF(wave.right(), mid));
    if (!row.picture.ok()) continue;
    // One line a device pixel: the lowest and highest sample of the columns it covers.
    const int pixels = std::max(1, static_cast<int>(std::lround(wave.width() * dpr)));
    const auto columns = static_cast<int>(row.picture.high.size());
    const qreal half = wave.height() / 2 - 1;
    const bool playsHere =
        positionX >= wave.left() && positionX <= wave.right() && row.path == playing_.path;
    for (int x = 0; x < pixels; ++x) {
      // Neighbouring pixels take adjoining columns, so no peak is lost between them: with 4096
      // columns on 596 pixels, pixel 0 covers columns 0 to 5 and pixel 1 covers 6 to 12. Where
      // pixels outnumber columns, last is held at first and a column is drawn more than once.
      const int first = static_cast<int>(static_cast<long long>(x) * columns / pixels);
      const int last =
          std::max(first, static_cast<int>(static_cast<long long>(x + 1) * columns / pixels) - 1);
      // Starts as an inverted range: if no column is read, low stays above high and the pixel is
      // skipped.
      float low = 1, high = -1;
      for (int c = first; c <= last && c < columns; ++c) {
        low = std::min(low, row.picture.low[static_cast<size_t>(c)]);
        high = std::max(high, row.picture.high[static_cast<size_t>(c)]);
      }
      if (low > high) continue;
      const qreal px = wave.left() + (x + 0.5) / dpr;
      // What has played is drawn dimmer than what is still to come.
      p.setPen(QPen(playsHere && px < positionX ? kWaveDim : kWave, 1 / dpr));
      // The extra device pixel at the lower end keeps silence visible, where low and high are
      // equal and the line would have no length.
      p.drawLine(QPointF(px, mid - high * half), QPointF(px, mid - low * half + 1 / dpr));
    }
    if (playsHere) {
      p.setPen(QPen(kPosition, M(2)));
      p.drawLine(QPointF(positionX, wave.top()), QPointF(positionX, wave.bottom()));
      // The clock beside the line, on the black of the box.
      const QRectF clock = ClockRect();
      p.fillRect(clock, kWaveBox);
      p.setFont(font());
      p.drawText(clock, Qt::AlignCenter, ClockText());
    }
  }

  // The level meter: green, then amber from -12 dB, red from -3 dB.
  const QRectF meter = LevelRect();
  p.setFont(bold);
  p.setPen(kText);
  p.drawText(QRectF(M(kMargin), meter.top(), M(kLevelCaptionWidth), meter.height()),
             Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(texts::kLevelCaption));
  p.fillRect(meter, kWaveBox);
  const float db = Decibels(shownLevel_);
  const auto xOf = [&](float d) {
    return meter.left() + (d - kMeterFloorDb) / -kMeterFloorDb * meter.width();
  };
  const QRectF inner = meter.adjusted(2, 4, -2, -4);
  struct Band {
    float from, to;
    QColor colour;
  };
  for (const Band& b :
       {Band{kMeterFloorDb, -12, kMeterLow}, Band{-12, -3, kMeterHigh}, Band{-3, 0, kMeterTop}}) {
    // Bands run upwards, so the first one the level does not reach ends the loop. At -10 dB, green
    // fills up to -12, amber from there to -10, and red is left out; at the floor nothing is
    // filled.
    if (db <= b.from) break;
    const qreal left = std::max(inner.left(), xOf(b.from));
    const qreal right = std::min(inner.right(), xOf(std::min(db, b.to)));
    p.fillRect(QRectF(left, inner.top(), right - left, inner.height()), b.colour);
  }
  p.setPen(QPen(kCentreLine, 0));
  for (float tick = kMeterFloorDb; tick <= 0; tick += 6)
    p.drawLine(QPointF(xOf(tick), meter.bottom() - 3), QPointF(xOf(tick), meter.bottom()));
  p.setFont(font());
  p.setPen(kFacts);
  p.drawText(QRectF(meter.right() + 6, meter.top(), M(kLevelTextWidth) - 6, meter.height()),
             Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(LevelText(shownLevel_)));
}

// The click's share of the box's width becomes the same share of the preview's length: a quarter
// of the way across a sound of eight seconds plays from second 2.
void SoundWindow::mousePressEvent(QMouseEvent* e) {
  const QRectF wave = WaveRect(kPreview);
  const SoundPicture& preview = rows_[kPreview].picture;
  if (e->button() != Qt::LeftButton || !wave.contains(e->position()) || !preview.ok()) return;
  const double at = (e->position().x() - wave.left()) / wave.width();
  if (feed_.playFrom) feed_.playFrom(std::clamp(at, 0.0, 1.0) * preview.Seconds());
}

void SoundWindow::mouseMoveEvent(QMouseEvent* e) {
  const bool overPreview =
      WaveRect(kPreview).contains(e->position()) && rows_[kPreview].picture.ok();
  if (overPreview) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString::fromUtf8(texts::kSoundWindowHint));
  } else {
    unsetCursor();
    setToolTip({});
  }
}

void SoundWindow::showEvent(QShowEvent*) {
  poll_.start();
  // Asks at once rather than after the first interval, so the window does not open with the
  // position it had when it was hidden.
  Poll();
}

void SoundWindow::hideEvent(QHideEvent*) { poll_.stop(); }

void SoundWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Closing only hides the window, as it is not set to be deleted on close; the panel keeps its
    // pointer and shows the same window again.
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace orvane
