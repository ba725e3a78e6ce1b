// The panel window with real widgets and real mouse events, offscreen. Run once at scale factor 1
// and once at 2 (QT_SCALE_FACTOR): the grabbed pixels are compared with the frames of the sprite
// sheets as the program carries them, 1x or 2x, so the checks hold whatever the artwork looks like.
#include "panel/panel_window.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>
#include <QtTest>
#include <memory>
#include <optional>

#include "core/scales.h"
#include "core/texts.h"
#include "panel/knob_rules.h"
#include "panel/layout.h"
#include "panel/widgets.h"
#include "setup/help_window.h"
#include "setup/setup_dialog.h"
#include "tests/support/fake_platform.h"

using namespace orvane;

namespace {

// The panel with the platform fake, started as the program starts it.
struct Panel {
  FakePlatform platform;
  PanelState state;
  SetupState setup;
  std::unique_ptr<PanelWindow> form;

  Panel() {
    // The bundled engine, as start-up finds it.
    setup.enginePath = setup.bundledEngine = "/opt/orvane/vocoder";
    form = std::make_unique<PanelWindow>(state, setup, platform);
    SetPanelDefaults(state);
    state.previewPath = "/work/dir/vocoder.tmp";
    form->show();
  }

  template <typename W = QWidget>
  W* Child(std::string_view name) const {
    return form->findChild<W*>(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  }
  QWidget* Control(layout::Role role) const { return Child(layout::ControlFor(role).name); }
  QTimer* Timer(const char* name) const { return form->findChild<QTimer*>(name); }

  void Click(layout::Role role) const {
    QWidget* w = Control(role);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }

  // The whole panel as drawn, in device pixels.
  QImage Grab() const { return form->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  int Scale() const { return form->devicePixelRatioF() >= 1.5 ? 2 : 1; }
  // The device pixels of a rectangle of the panel.
  QImage Region(const layout::Rect& r) const {
    const int s = Scale();
    return Grab().copy(r.x * s, r.y * s, r.w * s, r.h * s);
  }
};

// The picture `art` as the program carries it, at `scale`.
QImage Sheet(std::string_view art, int scale) {
  QString path = QStringLiteral(":/panel/") + QString::fromUtf8(art.data(), int(art.size()));
  if (scale == 2) path += QStringLiteral("@2x");
  QImage image(path + QStringLiteral(".png"));
  image.setDevicePixelRatio(1);  // addressed in its own pixels
  return image;
}

// What a copy of `source` (layout pixels of picture `art`) onto a black control of `size` looks
// like, in device pixels.
QImage Expected(std::string_view art, int scale, QRect source, QSize size) {
  QImage out(size * scale, QImage::Format_RGB32);
  out.fill(Qt::black);
  const QImage sheet = Sheet(art, scale);
  QPainter p(&out);
  p.drawImage(QPoint(0, 0), sheet.copy(source.x() * scale, source.y() * scale,
                                       source.width() * scale, source.height() * scale));
  p.end();
  out.setDevicePixelRatio(scale);  // as the grabbed panel
  return out;
}

const layout::Sprite& Strip() { return layout::KnobStrip(); }

// Knob n's frame from the strip at `frameX`.
QImage KnobFrame(int frameX, int scale) {
  const auto& s = Strip();
  return Expected(s.art, scale, QRect(frameX, 0, s.frameWidth, s.height),
                  QSize(s.frameWidth, s.height));
}

// The left button on a control through the window system, at times the test sets (ms after the
// last), so that Qt itself decides which press is a double-click's second, as it does for a user.
class Pointer {
 public:
  explicit Pointer(QWidget* w) : w_(w) {}
  void Press(QPoint at, int after) { Send(QEvent::MouseButtonPress, at, Qt::LeftButton, after); }
  void Move(QPoint at, int after) { Send(QEvent::MouseMove, at, Qt::LeftButton, after); }
  void Release(QPoint at, int after) { Send(QEvent::MouseButtonRelease, at, Qt::NoButton, after); }
  // A press, a move of `pixels` down and a release there.
  void Drag(QPoint from, int pixels, int after) {
    Press(from, after);
    Move(from + QPoint(0, pixels), 10);
    Release(from + QPoint(0, pixels), 10);
  }

 private:
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, int after) {
    QWindow* window = w_->window()->windowHandle();
    const QPointF local = w_->mapTo(w_->window(), at);
    QTest::lastMouseTimestamp += after;
    qt_handleMouseEvent(window, local, window->mapToGlobal(local), buttons,
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, type, {},
                        QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
  }
  QWidget* w_;
};

layout::Role KnobRole(int n) { return layout::kKnobRoles[n - 1]; }
layout::Role LampRole(int n) { return layout::kLampRoles[n - 1]; }

// The columns every lamp box shows of either frame (16: the narrowest box), in device pixels.
QImage LampColumns(const Panel& panel, int n) {
  const auto& c = layout::ControlFor(LampRole(n));
  return panel.Region({c.rect.x, c.rect.y, 16, c.rect.h});
}
QImage LampFrame(int n, bool lit, int scale) {
  const auto& sheet = layout::SpriteOf(layout::ControlFor(LampRole(n)).art);
  const int x = lit ? sheet.frameWidth : 0;
  return Expected(sheet.art, scale, QRect(x, 0, 16, sheet.height), QSize(16, sheet.height));
}
// Columns of a lamp box beyond the 16 (the Chunk Overlap lamp's 17th) show the dark frame's
// plain edge whether the lamp is lit or not: never black.
QImage LampEdge(const Panel& panel, int n) {
  const auto& c = layout::ControlFor(LampRole(n));
  return panel.Region({c.rect.x + 16, c.rect.y, c.rect.w - 16, c.rect.h});
}
QImage LampEdgeExpected(int n, int scale) {
  const auto& c = layout::ControlFor(LampRole(n));
  const auto& sheet = layout::SpriteOf(c.art);
  return Expected(sheet.art, scale, QRect(16, 0, c.rect.w - 16, sheet.height),
                  QSize(c.rect.w - 16, sheet.height));
}

QImage ButtonFrame(layout::Role role, bool lit, int scale) {
  const auto& c = layout::ControlFor(role);
  const auto& sheet = layout::SpriteOf(c.art);
  return Expected(sheet.art, scale,
                  QRect(lit ? sheet.frameWidth : 0, 0, sheet.frameWidth, sheet.height),
                  QSize(c.rect.w, c.rect.h));
}

// Every sheet the pixel checks compare with must be built in, with frames that differ: a check
// against missing or blank artwork would pass whatever the panel drew.
bool ArtworkPresent() {
  for (const auto& s : layout::kSprites)
    for (int scale : {1, 2})
      if (Sheet(s.art, scale).isNull()) return false;
  return KnobFrame(0, 1) != KnobFrame(800, 1) && LampFrame(1, false, 1) != LampFrame(1, true, 1) &&
         ButtonFrame(layout::Role::Record, false, 1) != ButtonFrame(layout::Role::Record, true, 1);
}

#define REQUIRE_ARTWORK() \
  QVERIFY2(ArtworkPresent(), "the panel's sprite sheets are not built into the program")

// Lamp n alone is lit (0: all dark), as drawn.
// The menu's entry whose text begins with `text`, or null.
QAction* MenuEntry(const QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->text().startsWith(text)) return a;
  return nullptr;
}

void ExpectLamps(const Panel& panel, int litLamp) {
  for (int n = 1; n <= 3; ++n) {
    const bool lit = n == litLamp;
    QVERIFY2(LampColumns(panel, n) == LampFrame(n, lit, panel.Scale()),
             qPrintable(QStringLiteral("lamp %1 should be %2").arg(n).arg(lit ? "lit" : "dark")));
    if (layout::ControlFor(LampRole(n)).rect.w > 16)
      QVERIFY2(LampEdge(panel, n) == LampEdgeExpected(n, panel.Scale()),
               qPrintable(QStringLiteral("lamp %1's last column should be the plain edge").arg(n)));
  }
}

void ExpectKnob(const Panel& panel, int n, int frameX) {
  const auto& c = layout::ControlFor(KnobRole(n));
  QVERIFY2(panel.Region(c.rect) == KnobFrame(frameX, panel.Scale()),
           qPrintable(QStringLiteral("knob %1 should show frame x %2").arg(n).arg(frameX)));
}

void ExpectButton(const Panel& panel, layout::Role role, bool lit) {
  QVERIFY2(panel.Region(layout::ControlFor(role).rect) == ButtonFrame(role, lit, panel.Scale()),
           lit ? "the lit frame should show" : "the normal frame should show");
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The controls Tab goes through, in the layout's order: every key, plate and knob.
std::vector<std::string_view> Focusable() {
  std::vector<std::string_view> names;
  for (const auto& c : layout::kControls)
    if (c.kind == layout::Kind::Button || c.kind == layout::Kind::SpriteButton ||
        c.kind == layout::Kind::Knob)
      names.push_back(c.name);
  return names;
}

// A pointer move over w with the given buttons held and keys down, as the window system sends it.
void MoveWith(QWidget* w, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers keys) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, held,
                   keys);
  QApplication::sendEvent(w, &move);
}

// One turn of the wheel over w, in eighths of a degree (120: a notch away from the user).
void Wheel(QWidget* w, int delta) {
  const QPointF at = QRectF(w->rect()).center();
  QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
}

// A drag of `data` over the panel that ends in a drop at `at` (the panel's pixels). Returns
// whether the panel took the drag on entering and the drop.
std::pair<bool, bool> DragAndDrop(QWidget* panel, QPoint at, const QMimeData& data) {
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

QPoint CentreOf(layout::Role role) {
  const layout::Rect& r = layout::ControlFor(role).rect;
  return QPoint(r.x + r.w / 2, r.y + r.h / 2);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

const QByteArray kBrightPreset =
    "/m/voice.wav\r\n/c/synth.wav\r\n 2048 \r\n 256 \r\n 64 \r\n 1024 \r\n 800 \r\n"
    " 1568 \r\n 510 \r\n 400 \r\n 780 \r\n 3 \r\n64\r\n";

}  // namespace

// The right-click menu over the panel's background, as a right-click opens it.
void OpenMenu(const Panel& panel) {
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(100, 118),
                          panel.form->mapToGlobal(QPoint(100, 118)));
  QApplication::sendEvent(panel.form.get(), &right);
  QVERIFY(panel.form->Menu());
}

class PanelWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAndControlsFollowTheLayout() {
    Panel panel;
    PanelWindow& form = *panel.form;
    QCOMPARE(form.windowTitle(), QString::fromUtf8(texts::kPanelCaption));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.windowType(), Qt::Window);  // not a tool window: it keeps a task bar entry
    QCOMPARE(form.size(), QSize(layout::kPanelWidth, layout::kPanelHeight));
    for (const auto& c : layout::kControls) {
      QWidget* w = panel.Child(c.name);
      QVERIFY2(w, c.name.data());
      QCOMPARE(w->geometry(), QRect(c.rect.x, c.rect.y, c.rect.w, c.rect.h));
      if (c.kind == layout::Kind::TextField) {
        auto* field = qobject_cast<QLineEdit*>(w);
        QVERIFY(field && field->isReadOnly() && !field->hasFrame());
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0, 128, 0));
        QCOMPARE(field->palette().color(QPalette::Base), QColor(Qt::black));
      }
    }
    QCOMPARE(panel.Child<QLineEdit>("display")->text(), QStringLiteral("1024"));
  }

  void createdHiddenAtItsPlace() {
    FakePlatform platform;
    PanelState state;
    SetupState setup;
    PanelWindow form(state, setup, platform);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.pos(), QPoint(layout::kPanelLeft, layout::kPanelTop));
  }

  void startsWithTheDefaultFaces() {
    REQUIRE_ARTWORK();
    Panel panel;
    ExpectKnob(panel, 1, 800);
    ExpectKnob(panel, 2, 384);
    ExpectKnob(panel, 3, 384);
    ExpectLamps(panel, 1);
    ExpectButton(panel, layout::Role::Record, false);
    ExpectButton(panel, layout::Role::Play, false);
    // The background is the window's own: the title band above the small buttons shows it.
    const layout::Rect band{0, 0, 192, 8};
    QCOMPARE(panel.Region(band), Expected(layout::kBackgroundArt, panel.Scale(),
                                          QRect(0, 0, band.w, band.h), QSize(band.w, band.h)));
  }

  void knobDragsAndClicks_data() {
    QTest::addColumn<int>("knob");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("pixels");  // how far the pointer goes down; 0: a plain click
    QTest::addColumn<int>("face");
    QTest::addColumn<int>("frameX");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("display");

    QTest::newRow("chunk length 7 px down")
        << 1 << Qt::LeftButton << 7 << 1024 << 1024 << 2048 << "2048";
    QTest::newRow("chunk length to the bottom, right button")
        << 1 << Qt::RightButton << 60 << 1600 << 1568 << 4096 << "4096";
    QTest::newRow("band count to the bottom, middle button")
        << 3 << Qt::MiddleButton << 60 << 1600 << 1568 << 128 << "128";
    // The bundled engine raises an overlap of 0 to 64 at Chunk Length 1024: the display says so.
    QTest::newRow("chunk overlap to the top")
        << 2 << Qt::LeftButton << -20 << 0 << 0 << 0
        << QStringLiteral("0") + QString::fromUtf8(texts::kDisplayUsedMark) + "64";
    QTest::newRow("chunk overlap plain click")
        << 2 << Qt::LeftButton << 0 << 384 << 384 << 124 << "124";
    QTest::newRow("band count plain click, right button")
        << 3 << Qt::RightButton << 0 << 384 << 384 << 32 << "32";
  }

  void knobDragsAndClicks() {
    REQUIRE_ARTWORK();
    QFETCH(int, knob);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, pixels);
    QFETCH(int, face);
    QFETCH(int, frameX);
    QFETCH(int, value);
    QFETCH(QString, display);

    Panel panel;
    panel.state.recorded = true;
    QWidget* w = panel.Control(KnobRole(knob));
    const QPoint start = w->rect().center();
    const QPoint end = start + QPoint(0, pixels);
    QTest::mousePress(w, button, {}, start);
    QCOMPARE(panel.state.drag.what, KnobDrag(knob));
    ExpectLamps(panel, knob);  // lit at the press
    if (pixels != 0) {
      // In steps, as a hand moves, then on to the end.
      for (int step = 1; step < 4; ++step)
        QTest::mouseMove(w, start + QPoint(0, pixels * step / 4));
      QTest::mouseMove(w, end);
    }
    QTest::mouseRelease(w, button, {}, end);

    QCOMPARE(panel.state.drag.what, Drag::Nothing);
    QCOMPARE(int(KnobFace(panel.state, knob)), face);
    QCOMPARE(int(KnobValue(panel.state, knob)), value);
    QCOMPARE(panel.Child<QLineEdit>("display")->text(), display);
    QCOMPARE(panel.state.display, std::to_string(value));  // as a preset stores it
    QCOMPARE(panel.state.recorded, false);
    ExpectKnob(panel, knob, frameX);
    ExpectLamps(panel, knob);
    for (int other = 1; other <= 3; ++other)
      if (other != knob) ExpectKnob(panel, other, other == 1 ? 800 : 384);
  }

  void aSecondButtonDoesNotRestartTheTurn() {
    Panel panel;
    QWidget* w = panel.Control(layout::Role::ChunkLengthKnob);
    const QPoint start = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    QTest::mouseMove(w, start + QPoint(0, 3));
    QTest::mousePress(w, Qt::RightButton, {}, start + QPoint(0, 3));
    QTest::mouseMove(w, start + QPoint(0, 5));
    QTest::mouseRelease(w, Qt::RightButton, {}, start + QPoint(0, 5));
    QCOMPARE(panel.state.drag.what, Drag::ChunkLengthKnob);  // the left button is still down
    QTest::mouseMove(w, start + QPoint(0, 7));
    QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(0, 7));
    QCOMPARE(panel.state.knobs[0].position, Int16(510));
    QCOMPARE(panel.state.knobs[0].value, Int16(2048));
  }

  // The fake engine is slow: its runs end when the test says. Record stays lit while a render
  // of its own runs, and at least recordLitTimer's 1.5 s from the last Record.
  void recordLightsWhileItsRenderRuns() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    QTimer* timer2 = panel.Timer("recordLitTimer");
    QVERIFY(timer2);
    QCOMPARE(timer2->interval(), 1500);

    panel.Click(layout::Role::Record);
    QCOMPARE(panel.platform.launches.size(), size_t(1));
    ExpectButton(panel, layout::Role::Record, true);
    ExpectLamps(panel, 0);
    QVERIFY(timer2->isActive());

    // A second Record re-arms: the lit frame lasts 1.5 s from the last one.
    QTest::qWait(600);
    panel.Click(layout::Role::Record);
    QCOMPARE(panel.platform.launches.size(), size_t(2));
    QVERIFY(timer2->remainingTime() > 1200);
    ExpectButton(panel, layout::Role::Record, true);

    // The timer is over, the renders are not.
    QTRY_VERIFY_WITH_TIMEOUT(!timer2->isActive(), 5000);
    ExpectButton(panel, layout::Role::Record, true);
    panel.platform.FinishLaunch(0, 0);
    ExpectButton(panel, layout::Role::Record, true);
    panel.platform.FinishLaunch(1, 1, "vocoder: disk full");
    ExpectButton(panel, layout::Role::Record, false);

    // A render that ends at once leaves the key lit for the timer's time.
    panel.platform.messages.clear();
    panel.Click(layout::Role::Record);
    panel.platform.FinishLaunch(2, 0);
    ExpectButton(panel, layout::Role::Record, true);
    QTRY_VERIFY_WITH_TIMEOUT(!timer2->isActive(), 5000);
    ExpectButton(panel, layout::Role::Record, false);
  }

  // The Wav Out socket shows its lit frame while its render runs, and Record does not light.
  void socketLightsWhileItsRenderRuns() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    ExpectButton(panel, layout::Role::WavOut, false);
    panel.platform.dialogAnswers = {"/out/a.wav", "/out/b.wav"};
    panel.Click(layout::Role::WavOut);
    panel.Click(layout::Role::WavOut);
    QCOMPARE(panel.platform.launches.size(), size_t(2));
    ExpectButton(panel, layout::Role::WavOut, true);
    ExpectButton(panel, layout::Role::Record, false);
    QVERIFY(panel.form->SocketLit());
    panel.platform.FinishLaunch(1, 0);
    ExpectButton(panel, layout::Role::WavOut, true);
    panel.platform.FinishLaunch(0, 0);
    ExpectButton(panel, layout::Role::WavOut, false);
    // Cancelled: nothing runs, nothing lights.
    panel.Click(layout::Role::WavOut);
    ExpectButton(panel, layout::Role::WavOut, false);
  }

  // Play stays lit while its sound plays, at least playLitTimer's 0.5 s; Escape stops the sound,
  // and another sound replacing it ends it too.
  void playLightsWhileItsSoundPlays() {
    REQUIRE_ARTWORK();
    Panel panel;
    QTimer* timer1 = panel.Timer("playLitTimer");
    QVERIFY(timer1);
    QCOMPARE(timer1->interval(), 500);
    panel.state.recorded = true;
    panel.Click(layout::Role::Play);
    QCOMPARE(panel.platform.played, std::vector<std::string>{panel.state.previewPath});
    ExpectButton(panel, layout::Role::Play, true);
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
    ExpectButton(panel, layout::Role::Play, true);
    panel.platform.EndSound();
    ExpectButton(panel, layout::Role::Play, false);

    panel.Click(layout::Role::Play);
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
    QTest::keyClick(panel.form.get(), Qt::Key_Escape);
    QCOMPARE(panel.platform.events.back(), std::string("stop sound"));
    ExpectButton(panel, layout::Role::Play, false);

    panel.Click(layout::Role::Play);
    panel.state.carrierPath = "/s/synth.wav";
    panel.Click(layout::Role::CarrierPlay);
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
    ExpectButton(panel, layout::Role::Play, false);
  }

  // Escape while Play waits for the preview's render: the key goes dark and nothing plays when
  // the render ends; the Record key stays lit while the render goes on.
  void escapeCallsOffAPlayWaitingForItsRender() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.Click(layout::Role::Record);
    panel.Click(layout::Role::Play);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.Timer("playLitTimer")->isActive(), 5000);
    ExpectButton(panel, layout::Role::Play, true);
    QTest::keyClick(panel.form.get(), Qt::Key_Escape);
    ExpectButton(panel, layout::Role::Play, false);
    ExpectButton(panel, layout::Role::Record, true);
    panel.platform.FinishLaunch(0, 0);
    QVERIFY(panel.platform.played.empty());
    ExpectButton(panel, layout::Role::Play, false);
  }

  void refusedRunsAndWavOutLeaveTheButtonsNormal_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("modulator");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("launches");
    QTest::newRow("record without a modulator")
        << int(layout::Role::Record) << "" << texts::kNoModulator << 0;
    QTest::newRow("play before a record")
        << int(layout::Role::Play) << "/s/voice.wav" << texts::kNotRecorded << 0;
    QTest::newRow("wav out") << int(layout::Role::WavOut) << "/s/voice.wav"
                             << "" << 1;
  }

  void refusedRunsAndWavOutLeaveTheButtonsNormal() {
    REQUIRE_ARTWORK();
    QFETCH(int, role);
    QFETCH(QString, modulator);
    QFETCH(QString, message);
    QFETCH(int, launches);
    Panel panel;
    panel.state.modulatorPath = modulator.toStdString();
    panel.state.carrierPath = "/s/synth.wav";
    panel.platform.dialogAnswers = {"/out/render.wav"};
    panel.Click(layout::Role(role));
    QCOMPARE(int(panel.platform.launches.size()), launches);
    if (!message.isEmpty())
      QCOMPARE(panel.platform.messages, std::vector<std::string>{message.toStdString()});
    ExpectButton(panel, layout::Role::Record, false);
    ExpectButton(panel, layout::Role::Play, false);
    QVERIFY(!panel.Timer("playLitTimer")->isActive());
    QVERIFY(!panel.Timer("recordLitTimer")->isActive());
    if (launches > 0) ExpectLamps(panel, 0);  // Wav Out darkens the lamps as Record does
  }

  void pressingAKnobAfterARecordMakesPlayRefuse() {
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.Click(layout::Role::Record);
    QWidget* knob = panel.Control(layout::Role::BandCountKnob);
    QTest::mouseClick(knob, Qt::LeftButton, {}, knob->rect().center());
    panel.Click(layout::Role::Play);
    QVERIFY(panel.platform.played.empty());
    QCOMPARE(panel.platform.messages, std::vector<std::string>{texts::kNotRecorded});
  }

  void sourceSlots_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("before");  // the slot's path before the click
    QTest::addColumn<QString>("answer");  // what the open dialog answers ("": cancelled)
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("message");
    QTest::newRow("modulator eject chosen") << int(layout::Role::ModulatorEject) << ""
                                            << "/s/voice.wav"
                                            << "/s/voice.wav"
                                            << ""
                                            << "";
    QTest::newRow("carrier eject cancelled") << int(layout::Role::CarrierEject) << "/s/old.wav"
                                             << ""
                                             << "/s/old.wav"
                                             << ""
                                             << "";
    QTest::newRow("modulator play empty") << int(layout::Role::ModulatorPlay) << ""
                                          << ""
                                          << ""
                                          << "" << texts::kNoModulator;
    QTest::newRow("carrier play empty") << int(layout::Role::CarrierPlay) << ""
                                        << ""
                                        << ""
                                        << "" << texts::kNoCarrier;
    QTest::newRow("carrier play") << int(layout::Role::CarrierPlay) << "/s/synth.wav"
                                  << ""
                                  << "/s/synth.wav"
                                  << "/s/synth.wav"
                                  << "";
  }

  void sourceSlots() {
    QFETCH(int, button);
    QFETCH(QString, before);
    QFETCH(QString, answer);
    QFETCH(QString, after);
    QFETCH(QString, played);
    QFETCH(QString, message);
    const auto role = layout::Role(button);
    const bool modulator =
        role == layout::Role::ModulatorEject || role == layout::Role::ModulatorPlay;
    const bool eject = role == layout::Role::ModulatorEject || role == layout::Role::CarrierEject;
    Panel panel;
    std::string& path = modulator ? panel.state.modulatorPath : panel.state.carrierPath;
    path = before.toStdString();
    panel.form->Refresh();
    if (!answer.isEmpty()) panel.platform.dialogAnswers = {answer.toStdString()};

    panel.Click(role);
    QCOMPARE(Q(path), after);
    auto* field = panel.Child<QLineEdit>(modulator ? "modulatorPath" : "carrierPath");
    QCOMPARE(field->text(), after);
    // An empty slot's tooltip says how to fill it.
    const char* emptyTip =
        layout::ControlFor(modulator ? layout::Role::ModulatorPath : layout::Role::CarrierPath)
            .text.tip;
    QCOMPARE(field->toolTip(), after.isEmpty() ? QString::fromUtf8(emptyTip) : after);
    if (eject) {
      QCOMPARE(panel.platform.dialogs.size(), size_t(1));
      QCOMPARE(panel.platform.dialogs[0].filter, std::string(texts::kSourceFilter));
      QVERIFY(!panel.platform.dialogs[0].save);
      QCOMPARE(Q(panel.platform.dialogs[0].title),
               modulator ? QStringLiteral("Choose the Modulator") : QStringLiteral("Choose the Carrier"));
    } else {
      QVERIFY(panel.platform.dialogs.empty());
    }
    QCOMPARE(panel.platform.played.empty() ? QString() : Q(panel.platform.played.back()), played);
    QCOMPARE(panel.platform.messages.empty() ? QString() : Q(panel.platform.messages.back()),
             message);
  }

  // A path longer than its field shows its end, the file name; a short one starts at the left.
  // A path that holds markup shows in its tooltip character for character.
  // A path's tooltip shows it as it is, never read as markup, and on one line as a path is
  // read: not broken at its slashes or blanks.
  void pathTooltipsShowMarkupAsText_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("markup") << "/music/<b>loud</b> & <img src=\"/tmp/x.png\"> <br>.wav";
    QTest::newRow("folders") << "/home/someone/music/takes/2026/december/voice.wav";
    QTest::newRow("blanks") << "/home/someone/My Music/Take  two/lead voice.wav";
  }
  void pathTooltipsShowMarkupAsText() {
    QFETCH(QString, path);
    Panel panel;
    panel.state.modulatorPath = path.toStdString();
    panel.form->Refresh();
    auto* field = panel.Child<QLineEdit>("modulatorPath");
    const QPoint at = field->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, field->mapToGlobal(at));
    QCoreApplication::sendEvent(field, &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    QCOMPARE(shown.toPlainText(), path);
    QLabel* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QStringLiteral("qtooltip_label") && w->isVisible())
        tip = qobject_cast<QLabel*>(w);
    QVERIFY(tip);
    QVERIFY2(
        tip->height() < 2 * tip->fontMetrics().lineSpacing(),
        qPrintable(QStringLiteral("shown on more than one line, %1 px high").arg(tip->height())));
    QToolTip::hideText();
  }

  void longPathsShowTheirEnd() {
    Panel panel;
    const auto& c = layout::ControlFor(layout::Role::ModulatorPath);
    const int s = panel.Scale();
    const int tail = 24;  // the rightmost pixels, inside the file name's width
    auto draw = [&](const std::string& path) {
      panel.state.modulatorPath = path;
      panel.form->Refresh();
      return panel.Region(c.rect);
    };
    auto right = [&](const QImage& field) {
      return field.copy(field.width() - tail * s, 0, tail * s, field.height());
    };
    auto hasText = [](const QImage& img) {
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (qGreen(img.pixel(x, y)) > 40) return true;
      return false;
    };
    const std::string dirs(120, 'd');
    const QImage a = draw("/aaaa/" + dirs + "/voice-take-one.wav");
    const QImage b = draw("/bbbb/" + dirs + "/voice-take-one.wav");
    const QImage c2 = draw("/aaaa/" + dirs + "/voice-take-two.wav");
    QVERIFY(hasText(right(a)));
    QCOMPARE(right(a), right(b));    // the start of the path is out of view
    QVERIFY(right(a) != right(c2));  // the file name is what shows
    QCOMPARE(panel.Child<QLineEdit>("modulatorPath")->toolTip(),
             Q("/aaaa/" + dirs + "/voice-take-two.wav"));

    const QImage shortPath = draw("/s/v.wav");
    QVERIFY(hasText(shortPath.copy(0, 0, tail * s, shortPath.height())));
    QVERIFY(!hasText(right(shortPath)));
  }

  void dragByTheBackgroundKeepsTheGrabPoint() {
    Panel panel;
    PanelWindow& form = *panel.form;
    const QPoint grab(100, 118);  // on the background, between the source and knob panels
    QCOMPARE(form.childAt(grab), nullptr);
    const QPoint before = form.pos();

    QTest::mousePress(&form, Qt::LeftButton, {}, grab);
    QCOMPARE(panel.state.drag.what, Drag::Window);
    QCOMPARE(form.cursor().shape(), Qt::SizeAllCursor);
    QVERIFY(form.pos() == before);  // the press alone moves nothing

    // The pointer 10 px right and 5 px down: the panel follows by just as much.
    QTest::mouseMove(&form, grab + QPoint(10, 5));
    QTRY_COMPARE(form.pos(), before + QPoint(10, 5));
    QCOMPARE(panel.state.drag.windowX, float((before.x() + 10) * 15));
    QCOMPARE(panel.state.drag.windowY, float((before.y() + 5) * 15));
    QTest::mouseMove(&form, grab + QPoint(-30, 2));
    QTRY_COMPARE(form.pos(), before + QPoint(10 - 30, 5 + 2));

    QTest::mouseRelease(&form, Qt::LeftButton, {}, grab + QPoint(-30, 2));
    QCOMPARE(panel.state.drag.what, Drag::Nothing);
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

    // A lamp, a text field or a button is a control, not the background.
    for (auto role :
         {layout::Role::ChunkOverlapLamp, layout::Role::CarrierPath, layout::Role::Minimise}) {
      QWidget* w = panel.Control(role);
      QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
      QCOMPARE(panel.state.drag.what, Drag::Nothing);
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-5, -5));
    }
  }

  // A press with any button drags the panel: the right button's too, once the pointer moves;
  // a right click that does not move opens the menu on its release (the window system's
  // context-menu event that comes with the press opens nothing).
  void aRightPressDragsAndARightClickOpensTheMenu() {
    Panel panel;
    PanelWindow& form = *panel.form;
    const QPoint grab(100, 118);
    const QPoint before = form.pos();
    QTest::mousePress(&form, Qt::RightButton, {}, grab);
    QContextMenuEvent context(QContextMenuEvent::Mouse, grab, form.mapToGlobal(grab));
    QApplication::sendEvent(&form, &context);
    QCOMPARE(form.Menu(), nullptr);
    MoveWith(&form, grab + QPoint(30, 10), Qt::RightButton, {});
    QTRY_COMPARE(form.pos(), before + QPoint(30, 10));
    QTest::mouseRelease(&form, Qt::RightButton, {}, grab + QPoint(30, 10));
    QCOMPARE(form.Menu(), nullptr);
    QCOMPARE(panel.state.drag.what, Drag::Nothing);
    QCOMPARE(form.PanelSize(), 1.0);

    // A right click in place, and one that shakes by a pixel: the menu, the panel where it was.
    for (const QPoint shake : {QPoint(0, 0), QPoint(1, 0)}) {
      const QPoint at = form.pos();
      QTest::mousePress(&form, Qt::RightButton, {}, grab);
      MoveWith(&form, grab + shake, Qt::RightButton, {});
      QTest::mouseRelease(&form, Qt::RightButton, {}, grab + shake);
      QVERIFY(form.Menu());
      QTRY_VERIFY(form.Menu()->isVisible());
      QCOMPARE(form.pos(), at);
      QCOMPARE(panel.state.drag.what, Drag::Nothing);
      QCOMPARE(form.PanelSize(), 1.0);
      form.Menu()->close();
      QTRY_COMPARE(form.Menu(), nullptr);
    }
  }

  // A notch on Chunk Length, a Record (the lamps go out), then Ctrl+Z: the display shows Chunk
  // Length's value again with its lamp lit. The menu's Undo and Redo name what they change.
  void undoShowsTheKnobItTurnsAndTheMenuNamesIt() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.form->Refresh();
    QWidget* length = panel.Control(layout::Role::ChunkLengthKnob);
    Wheel(panel.Control(layout::Role::BandCountKnob), 120);
    Wheel(length, 120);  // a notch: 1024 to 2048
    QCOMPARE(KnobValue(panel.state, kChunkLengthKnob), Int16(2048));
    panel.Click(layout::Role::Record);
    ExpectLamps(panel, 0);  // Record puts the lamps out
    auto* display = panel.Child<QLineEdit>("display");

    QTest::keyClick(length, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(KnobValue(panel.state, kChunkLengthKnob), Int16(1024));
    QCOMPARE(display->text(), QStringLiteral("1024"));
    ExpectLamps(panel, kChunkLengthKnob);

    const auto menu = [&] {
      QTest::mouseClick(panel.form.get(), Qt::RightButton, {}, QPoint(100, 118));
      QMenu* m = panel.form->Menu();
      return m;
    };
    QMenu* m = menu();
    QVERIFY(m);
    QAction* undo = MenuEntry(m, texts::kMenuUndo);
    QAction* redo = MenuEntry(m, texts::kMenuRedo);
    QVERIFY(undo && redo);
    QCOMPARE(undo->text(), QStringLiteral("Undo Band Count\tCtrl+Z"));
    QCOMPARE(redo->text(), QStringLiteral("Redo Chunk Length\tCtrl+Shift+Z"));
    QVERIFY(undo->isEnabled() && redo->isEnabled());
    undo->trigger();
    QCOMPARE(KnobValue(panel.state, kBandCountKnob), Int16(32));
    QCOMPARE(display->text(), QStringLiteral("32"));
    ExpectLamps(panel, kBandCountKnob);
    m->close();
    QTRY_COMPARE(panel.form->Menu(), nullptr);

    m = menu();
    QVERIFY(m);
    QCOMPARE(MenuEntry(m, texts::kMenuUndo)->text(), QStringLiteral("Undo\tCtrl+Z"));
    QVERIFY(!MenuEntry(m, texts::kMenuUndo)->isEnabled());  // nothing left to undo
    QCOMPARE(MenuEntry(m, texts::kMenuRedo)->text(),
             QStringLiteral("Redo Band Count\tCtrl+Shift+Z"));
    MenuEntry(m, texts::kMenuRedo)->trigger();
    QCOMPARE(display->text(), QString::number(KnobValue(panel.state, kBandCountKnob)));
    ExpectLamps(panel, kBandCountKnob);
    m->close();
    QTRY_COMPARE(panel.form->Menu(), nullptr);
  }

  // A first start: the menu's Load the Demo Sounds puts the demo voice and synthesiser (beside the
  // program, in the build folder as installed) into the slots, one step for Undo.
  void theDemoSoundsAreOneClickAway() {
    Panel panel;
    QTest::mouseClick(panel.form.get(), Qt::RightButton, {}, QPoint(100, 118));
    QMenu* m = panel.form->Menu();
    QVERIFY(m);
    QAction* demo = MenuEntry(m, texts::kMenuDemoSounds);
    QVERIFY(demo);
    QVERIFY(demo->isEnabled());
    demo->trigger();
    const QString folder = QDir(QCoreApplication::applicationDirPath() + "/../share/orvane")
                               .canonicalPath();
    QCOMPARE(Q(panel.state.modulatorPath), folder + "/voice.wav");
    QCOMPARE(Q(panel.state.carrierPath), folder + "/synth.wav");
    QVERIFY(QFileInfo(Q(panel.state.modulatorPath)).isFile());
    QVERIFY(QFileInfo(Q(panel.state.carrierPath)).isFile());
    QCOMPARE(panel.Child<QLineEdit>("carrierPath")->text(), folder + "/synth.wav");
    m->close();
    QTRY_COMPARE(panel.form->Menu(), nullptr);
    QTest::mouseClick(panel.form.get(), Qt::RightButton, {}, QPoint(100, 118));
    m = panel.form->Menu();
    QVERIFY(m);
    QCOMPARE(MenuEntry(m, texts::kMenuUndo)->text(), QStringLiteral("Undo Sources\tCtrl+Z"));
    MenuEntry(m, texts::kMenuUndo)->trigger();
    QCOMPARE(Q(panel.state.modulatorPath), QString());
    QCOMPARE(Q(panel.state.carrierPath), QString());
    m->close();
    QTRY_COMPARE(panel.form->Menu(), nullptr);
  }

  // The keys a desktop user tries, whichever control has the focus: Ctrl+Z and Ctrl+Shift+Z undo
  // and redo knob and source changes; Ctrl+O, Ctrl+S and Ctrl+R are Preset Load, Preset Store
  // and Record; Ctrl+Q ends the program as the close button does. The presets stored or loaded
  // last are in the menu's Recent Presets, and an entry loads its preset.
  void keysADesktopUserTries() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.form->Refresh();
    QWidget* knob = panel.Control(layout::Role::BandCountKnob);
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m) { QTest::keyClick(knob, k, m); };
    const QPoint middle = knob->rect().center();
    QTest::mousePress(knob, Qt::LeftButton, {}, middle);
    QTest::mouseMove(knob, middle + QPoint(0, 7));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, middle + QPoint(0, 7));
    const Int16 turned = panel.state.knobs[2].position;
    QCOMPARE(turned, Int16(195 + 105));
    panel.platform.dialogAnswers = {"/s/other voice.wav"};
    panel.Click(layout::Role::ModulatorEject);
    QCOMPARE(Q(panel.state.modulatorPath), QStringLiteral("/s/other voice.wav"));

    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Q(panel.state.modulatorPath), QStringLiteral("/s/voice.wav"));
    QCOMPARE(panel.Child<QLineEdit>("modulatorPath")->text(), QStringLiteral("/s/voice.wav"));
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(panel.state.knobs[2].position, Int16(195));
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(panel.state.knobs[2].position, turned);
    QCOMPARE(knob->toolTip(), QStringLiteral("Band Count: ") + QString::number(KnobValue(panel.state, 3)));

    key(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(panel.platform.launches.size(), size_t(1));
    QVERIFY(panel.form->RecordLit());

    const QString stored = dir.filePath(QStringLiteral("bright & dark.ovp"));
    panel.platform.dialogAnswers = {stored.toStdString()};
    key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(panel.platform.dialogs.back().kind, FileKind::Preset);
    QVERIFY(panel.platform.dialogs.back().save);
    QVERIFY(QFileInfo::exists(stored));
    key(Qt::Key_O, Qt::ControlModifier);  // cancelled
    QCOMPARE(panel.platform.dialogs.back().kind, FileKind::Preset);
    QVERIFY(!panel.platform.dialogs.back().save);

    // The stored preset, from the menu, after the knob was turned back.
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(panel.state.knobs[2].position, Int16(195));
    QTest::mouseClick(panel.form.get(), Qt::RightButton, {}, QPoint(100, 118));
    QMenu* menu = panel.form->Menu();
    QVERIFY(menu);
    QMenu* recent = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == QString::fromUtf8(texts::kMenuRecentPresets)) recent = a->menu();
    QVERIFY(recent);
    QCOMPARE(recent->actions().size(), 1);
    QCOMPARE(recent->actions().at(0)->text(), QString(stored).replace('&', "&&"));
    recent->actions().at(0)->trigger();
    QCOMPARE(panel.state.knobs[2].position, turned);
    key(Qt::Key_Z, Qt::ControlModifier);  // the load is a step back too
    QCOMPARE(panel.state.knobs[2].position, Int16(195));

    QCOMPARE(panel.platform.endCalls, 0);
    key(Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(panel.platform.endCalls, 1);
  }

  void minimiseAndClose() {
    Panel panel;
    panel.Click(layout::Role::Minimise);
    QTRY_VERIFY(panel.form->isMinimized());
    QCOMPARE(panel.platform.endCalls, 0);
    panel.form->showNormal();
    panel.Click(layout::Role::Close);
    QCOMPARE(panel.platform.endCalls, 1);
  }

  // The window system's close (the window manager's close button, Alt+F4) and a plain close()
  // end the program as the panel's own close button does.
  // Closing stops the Record's render (a preview nobody can play any more) and leaves a Wav Out's
  // render to finish.
  void closingThePanelInAnyWayEndsTheProgram() {
    for (bool bySystem : {true, false}) {
      Panel panel;
      panel.state.modulatorPath = "/m.wav";
      panel.state.carrierPath = "/c.wav";
      panel.platform.dialogAnswers = {"/out/final.wav"};
      panel.Click(layout::Role::WavOut);
      panel.Click(layout::Role::Record);
      QCOMPARE(panel.platform.launches.size(), size_t(2));
      if (bySystem) {
        QCloseEvent close;
        QCoreApplication::sendEvent(panel.form->windowHandle(), &close);
      } else {
        panel.form->close();
      }
      QCOMPARE(panel.platform.endCalls, 1);
      QVERIFY(!panel.platform.launches[0].stopped);
      QVERIFY(panel.platform.launches[1].stopped);
    }
  }

  // A close right after a move keeps the new place, whichever way the panel is closed.
  void aPlaceJustMovedToIsKeptOnClose() {
    for (bool bySystem : {true, false}) {
      Panel panel;
      panel.form->move(250, 150);
      QTRY_COMPARE(panel.form->pos(), QPoint(250, 150));
      QCOMPARE(panel.platform.settings.count(texts::kSettingPanelPosition), size_t(0));
      if (bySystem)
        panel.form->close();
      else
        panel.Click(layout::Role::Close);
      QCOMPARE(panel.platform.endCalls, 1);
      QCOMPARE(panel.platform.settings[texts::kSettingPanelPosition], std::string("250,150"));
    }
  }

  // Started as the program starts: Help, the help window's OK or not, the setup dialog's OK, then
  // the panel is closed by the window system.
  void closingThePanelAfterHelpEndsTheProgram() {
    for (bool helpLeftOpen : {false, true}) {
      QTemporaryDir cwd;
      QVERIFY(cwd.isValid());
      {
        QFile cfg(cwd.filePath(QString::fromUtf8(texts::kConfigFileName)));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("/opt/orvane/vocoder\r\n");
      }
      FakePlatform platform;
      PanelState state;
      SetupState setup;
      std::optional<PanelWindow> panelWindow;
      SetPanelDefaults(state);
      SetupDialog setupDialog(setup, platform, [&] {
        if (!panelWindow) panelWindow.emplace(state, setup, platform);
        panelWindow->show();
      });
      setupDialog.Open(cwd.path().toStdString(), cwd.path().toStdString());
      QTest::mouseClick(setupDialog.helpButton(), Qt::LeftButton);
      QVERIFY(setupDialog.helpWindow());
      if (!helpLeftOpen) QTest::mouseClick(setupDialog.helpWindow()->okButton(), Qt::LeftButton);
      QTest::mouseClick(setupDialog.okButton(), Qt::LeftButton);
      QVERIFY(panelWindow && panelWindow->isVisible());
      QCOMPARE(platform.endCalls, 0);
      QCloseEvent close;
      QCoreApplication::sendEvent(panelWindow->windowHandle(), &close);
      QCOMPARE(platform.endCalls, 1);
    }
  }

  void presetPlates() {
    REQUIRE_ARTWORK();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("bright.ovp"));
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(
          "/m/voice.wav\r\n/c/synth.wav\r\n 2048 \r\n 256 \r\n 64 \r\n 1024 \r\n 800 \r\n"
          " 1568 \r\n 510 \r\n 400 \r\n 780 \r\n 3 \r\n64\r\n");
    }
    Panel panel;
    panel.platform.dialogAnswers = {file.toStdString()};
    panel.Click(layout::Role::PresetLoad);
    QCOMPARE(panel.Child<QLineEdit>("modulatorPath")->text(), QStringLiteral("/m/voice.wav"));
    QCOMPARE(panel.Child<QLineEdit>("carrierPath")->text(), QStringLiteral("/c/synth.wav"));
    QCOMPARE(panel.Child<QLineEdit>("display")->text(), QStringLiteral("64"));
    ExpectKnob(panel, 1, 1024);
    ExpectKnob(panel, 2, 800);
    ExpectKnob(panel, 3, 1568);
    ExpectLamps(panel, 3);

    const QString stored = dir.filePath(QStringLiteral("stored.ovp"));
    panel.platform.dialogAnswers = {stored.toStdString()};
    panel.Click(layout::Role::PresetStore);
    QFile back(stored);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QVERIFY(back.readAll().startsWith("/m/voice.wav\r\n/c/synth.wav\r\n 2048 \r\n"));
  }
  // A wheel notch is a step of the knob's scale and a slowed drag an eighth of the pointer's
  // travel, both through the drag's rules: face, value, display, lamp and Recorded follow.
  void knobWheelAndSlowDrag_data() {
    QTest::addColumn<int>("knob");
    QTest::addColumn<QList<int>>("wheel");  // turns of the wheel, eighths of a degree
    QTest::addColumn<int>("pixels");        // a slowed drag this far down instead
    QTest::addColumn<int>("keys");          // held during the drag
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("value");

    const int shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("chunk length, a notch up") << 1 << QList<int>{120} << 0 << 0 << 600 << 2048;
    QTest::newRow("chunk length, two notches down")
        << 1 << QList<int>{-120, -120} << 0 << 0 << 0 << 256;
    QTest::newRow("chunk overlap, a notch up") << 2 << QList<int>{120} << 0 << 0 << 196 << 125;
    QTest::newRow("chunk overlap, three notches down")
        << 2 << QList<int>{-120, -240} << 0 << 0 << 190 << 121;
    QTest::newRow("band count, a notch in two halves")
        << 3 << QList<int>{60, 60} << 0 << 0 << 200 << 33;
    QTest::newRow("band count, half a notch does nothing")
        << 3 << QList<int>{60} << 0 << 0 << 195 << 32;
    QTest::newRow("chunk length, Shift drag 80 px down")
        << 1 << QList<int>{} << 80 << shift << 555 << 2048;
    QTest::newRow("chunk overlap, Shift drag 40 px up")
        << 2 << QList<int>{} << -40 << shift << 120 << 76;
    QTest::newRow("band count, Ctrl drag 80 px down")
        << 3 << QList<int>{} << 80 << ctrl << 345 << 56;
  }

  void knobWheelAndSlowDrag() {
    REQUIRE_ARTWORK();
    QFETCH(int, knob);
    QFETCH(QList<int>, wheel);
    QFETCH(int, pixels);
    QFETCH(int, keys);
    QFETCH(int, position);
    QFETCH(int, value);

    Panel panel;
    panel.state.recorded = true;
    panel.state.litKnob = 0;
    QWidget* w = panel.Control(KnobRole(knob));
    for (int delta : wheel) Wheel(w, delta);
    if (pixels != 0) {
      const QPoint start = w->rect().center();
      const auto held = Qt::KeyboardModifiers(keys);
      QTest::mousePress(w, Qt::LeftButton, held, start);
      for (int step = 1; step <= 8; ++step)
        MoveWith(w, start + QPoint(0, pixels * step / 8), Qt::LeftButton, held);
      QTest::mouseRelease(w, Qt::LeftButton, held, start + QPoint(0, pixels));
    }
    QCOMPARE(int(KnobPosition(panel.state, knob)), position);
    QCOMPARE(int(KnobValue(panel.state, knob)), value);
    QCOMPARE(int(KnobFace(panel.state, knob)), int(FaceOf(Int16(position))));
    ExpectKnob(panel, knob, KnobFrameX(FaceOf(Int16(position))));
    if (position != int(kStartPositions[knob - 1])) {
      QCOMPARE(panel.Child<QLineEdit>("display")->text(), QString::number(value));
      ExpectLamps(panel, knob);
      QCOMPARE(panel.state.recorded, false);
    }
    QCOMPARE(panel.state.drag.what, Drag::Nothing);
  }

  // A double-click puts the knob back where it stood at start-up; the next drag starts there.
  // Through the window system, and as the widget receives it (press, release, double-click,
  // release).
  void doubleClickReturnsTheKnobToItsStart() {
    REQUIRE_ARTWORK();
    for (bool throughTheWindowSystem : {true, false}) {
      for (int knob = 1; knob <= 3; ++knob) {
        Panel panel;
        QWidget* w = panel.Control(KnobRole(knob));
        const QPoint start = w->rect().center();
        QTest::mousePress(w, Qt::LeftButton, {}, start);
        QTest::mouseMove(w, start + QPoint(0, 20));
        QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(0, 20));
        QVERIFY(KnobPosition(panel.state, knob) != kStartPositions[knob - 1]);
        panel.state.recorded = true;

        if (throughTheWindowSystem) {
          Pointer pointer(w);
          pointer.Press(start, 1000);
          pointer.Release(start, 60);
          pointer.Press(start, 60);
          pointer.Release(start, 60);
        } else {
          QTest::mouseClick(w, Qt::LeftButton, {}, start);
          QTest::mouseDClick(w, Qt::LeftButton, {}, start);
          QTest::mouseRelease(w, Qt::LeftButton, {}, start);
        }
        const PanelState fresh = [] {
          PanelState s;
          SetPanelDefaults(s);
          return s;
        }();
        QCOMPARE(KnobPosition(panel.state, knob), KnobPosition(fresh, knob));
        QCOMPARE(KnobValue(panel.state, knob), KnobValue(fresh, knob));
        QCOMPARE(panel.state.drag.what, Drag::Nothing);
        QCOMPARE(panel.state.recorded, false);
        QCOMPARE(panel.Child<QLineEdit>("display")->text(),
                 QString::number(KnobValue(fresh, knob)));
        ExpectKnob(panel, knob, KnobFace(fresh, knob));

        QTest::mousePress(w, Qt::LeftButton, {}, start);
        QTest::mouseMove(w, start + QPoint(0, 2));
        QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(0, 2));
        QCOMPARE(int(KnobPosition(panel.state, knob)), kStartPositions[knob - 1] + 30);
      }
    }
  }

  // Quick drags one after another are drags, whatever the window system makes of their presses:
  // the knob follows the pointer's whole travel. Only a double-click that turned the knob with
  // neither press returns it to its start.
  void quickDragsAreNotADoubleClick_data() {
    QTest::addColumn<QList<int>>("pixels");  // each drag's travel down, in order
    QTest::addColumn<int>("apart");          // ms from one drag's release to the next press
    QTest::addColumn<int>("travel");         // twips the knob turns in all
    QTest::newRow("two 3-pixel drags 0.05 s apart") << QList<int>{3, 3} << 50 << 90;
    QTest::newRow("three 2-pixel nudges 0.25 s apart") << QList<int>{2, 2, 2} << 250 << 90;
    QTest::newRow("a drag, then a quick click") << QList<int>{3, 0} << 50 << 45;
    QTest::newRow("a click, then a quick drag") << QList<int>{0, 3} << 50 << 45;
  }
  void quickDragsAreNotADoubleClick() {
    REQUIRE_ARTWORK();
    QFETCH(QList<int>, pixels);
    QFETCH(int, apart);
    QFETCH(int, travel);
    Panel panel;
    QWidget* w = panel.Control(KnobRole(1));
    Pointer pointer(w);
    const QPoint start = w->rect().center();
    int after = 1000;
    for (int p : pixels) {
      pointer.Drag(start, p, after);
      after = apart;
    }
    QCOMPARE(int(KnobPosition(panel.state, 1)), kStartPositions[0] + travel);
    QCOMPARE(panel.state.drag.what, Drag::Nothing);
  }

  // Tab goes through every key, plate and knob in the layout's order and round again; the
  // focus ring shows once the keyboard is used and goes with the mouse; arrows and Page Up and
  // Down turn the focused knob, Space and Return press the focused key, and the panel's own keys
  // work wherever the focus is.
  // When the panel opens no control has the focus: Space presses nothing, the first Tab goes to
  // the first control and the first Shift+Tab to the last.
  void theFirstTabGoesToTheFirstControl_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("first");
    QTest::newRow("tab") << int(Qt::Key_Tab) << true;
    QTest::newRow("shift+tab") << int(Qt::Key_Backtab) << false;
  }
  void theFirstTabGoesToTheFirstControl() {
    QFETCH(int, key);
    QFETCH(bool, first);
    Panel panel;
    panel.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel.form.get()));
    QCOMPARE(QApplication::focusWidget(), panel.form.get());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(panel.platform.events.empty());
    QVERIFY(!panel.form->isMinimized());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    const std::vector<std::string_view> order = Focusable();
    QCOMPARE(QApplication::focusWidget(), panel.Child(first ? order.front() : order.back()));
  }

  void keyboard() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    int helps = 0;
    panel.form->SetHelp([&helps] { ++helps; });
    panel.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel.form.get()));

    const std::vector<std::string_view> order = Focusable();
    QWidget* first = panel.Child(order.front());
    first->setFocus(Qt::OtherFocusReason);
    QStringList visited, expected;
    for (size_t i = 0; i <= order.size(); ++i) {
      visited << QApplication::focusWidget()->objectName();
      expected << Q(std::string(order[i % order.size()]));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), first);

    // On to knob 2: its ring shows, and a press of the mouse puts it away again.
    QWidget* knob2 = panel.Control(layout::Role::ChunkOverlapKnob);
    while (QApplication::focusWidget() != knob2)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QImage plain = KnobFrame(384, panel.Scale());
    QVERIFY2(panel.Region(layout::ControlFor(layout::Role::ChunkOverlapKnob).rect) != plain,
             "the focused knob should show its ring");
    QTest::mouseClick(knob2, Qt::LeftButton, {}, knob2->rect().center());
    QCOMPARE(QApplication::focusWidget(), knob2);
    ExpectKnob(panel, 2, 384);

    struct Turn {
      Qt::Key key;
      int position;
    };
    const Turn turns[] = {{Qt::Key_Up, 196},   {Qt::Key_Right, 197},  {Qt::Key_Down, 196},
                          {Qt::Key_Left, 195}, {Qt::Key_PageUp, 207}, {Qt::Key_PageDown, 195}};
    for (const Turn& t : turns) {
      QTest::keyClick(knob2, t.key);
      QCOMPARE(int(panel.state.knobs[1].position), t.position);
      QCOMPARE(panel.Child<QLineEdit>("display")->text(),
               QString::number(ChunkOverlapOf(Int16(t.position))));
    }
    ExpectLamps(panel, 2);
    QVERIFY2(panel.Region(layout::ControlFor(layout::Role::ChunkOverlapKnob).rect) !=
                 KnobFrame(KnobFrameX(KnobFace(panel.state, 2)), panel.Scale()),
             "a key turning the knob shows the ring again");

    // Space and Return press the focused key.
    QWidget* record = panel.Control(layout::Role::Record);
    while (QApplication::focusWidget() != record)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(record, Qt::Key_Space);
    QCOMPARE(panel.platform.launches.size(), size_t(1));
    QTest::keyClick(record, Qt::Key_Return);
    QCOMPARE(panel.platform.launches.size(), size_t(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Play
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Preset Load
    QCOMPARE(QApplication::focusWidget(), panel.Control(layout::Role::PresetLoad));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(panel.platform.events.back(), std::string("open:") + texts::kPresetLoadFilter);

    // F1, Escape, Ctrl + and Ctrl -, with a key or a knob focused.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(helps, 1);
    QTest::keyClick(knob2, Qt::Key_Escape);
    QCOMPARE(panel.platform.events.back(), std::string("stop sound"));
    QTest::keyClick(knob2, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(panel.form->PanelSize(), 1.5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(panel.form->PanelSize(), 2.0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(panel.form->PanelSize(), 1.0);
  }

  // What a screen reader finds, through Qt's accessibility interface: every control named, the
  // knobs as dials with their values, the keys as buttons it can press, the slots' files.
  void accessibleNamesAndDescriptions() {
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.form->Refresh();
    for (const auto& c : layout::kControls) {
      QWidget* w = panel.Child(c.name);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY2(a, c.name.data());
      QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(c.text.name));
      QVERIFY2(!a->text(QAccessible::Name).isEmpty(), c.name.data());
      QVERIFY2(!w->toolTip().isEmpty(), c.name.data());
      QVERIFY2(!a->text(QAccessible::Description).isEmpty(), c.name.data());
      if (c.kind == layout::Kind::Knob) {
        QCOMPARE(a->role(), QAccessible::Dial);
        const int n = layout::KnobNumber(c.role);
        QCOMPARE(a->text(QAccessible::Value), QString::number(KnobValue(panel.state, n)));
        QAccessibleValueInterface* v = a->valueInterface();
        QVERIFY(v);
        QCOMPARE(v->currentValue().toInt(), int(KnobValue(panel.state, n)));
        QCOMPARE(v->minimumValue().toInt(), int(KnobValueAt(n, 0)));
        QCOMPARE(v->maximumValue().toInt(), int(KnobValueAt(n, kKnobTravel)));
        QCOMPARE(w->toolTip(), QString::fromUtf8(c.text.name) + ": " +
                                   QString::number(KnobValue(panel.state, n)));
      }
      if (c.kind == layout::Kind::Lamp) {
        QCOMPARE(a->role(), QAccessible::Graphic);  // AT-SPI has no role for an indicator
        QCOMPARE(bool(a->state().checked), LampLit(panel.state, layout::KnobNumber(c.role)));
      }
      if (c.kind == layout::Kind::Button || c.kind == layout::Kind::SpriteButton) {
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->actionInterface());
        QVERIFY(a->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
      }
    }
    auto* modulator =
        QAccessible::queryAccessibleInterface(panel.Control(layout::Role::ModulatorPath));
    QCOMPARE(modulator->text(QAccessible::Value), QStringLiteral("/s/voice.wav"));
    QCOMPARE(modulator->text(QAccessible::Description), QStringLiteral("/s/voice.wav"));

    // A turn shows in the dial's value; the reader's press is a click.
    QWidget* knob3 = panel.Control(layout::Role::BandCountKnob);
    Wheel(knob3, 120);
    QCOMPARE(QAccessible::queryAccessibleInterface(knob3)->text(QAccessible::Value),
             QStringLiteral("33"));
    QCOMPARE(knob3->toolTip(), QStringLiteral("Band Count: 33"));
    QAccessible::queryAccessibleInterface(panel.Control(layout::Role::Record))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(panel.platform.launches.size(), size_t(1));
  }

  // A sound file dropped on a slot's field, Eject or Play becomes its source as Eject would make
  // it (Recorded clears); a preset dropped anywhere loads as Preset Load would load it; a drop
  // that brings no local file, or a sound file off the slots, is refused and changes nothing; a
  // file that is no sound is refused by the slot, naming it.
  void drops_data() {
    QTest::addColumn<int>("at");  // the control it lands on
    // "@bright", "@broken": a preset the test writes; "@folder": the folder they are in.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("modulator");
    QTest::addColumn<QString>("carrier");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("message");
    using R = layout::Role;
    QTest::newRow("sound on the modulator field")
        << int(R::ModulatorPath) << "file:///s/new%20voice.wav"
        << "/s/new voice.wav"
        << "/s/synth.wav" << true << "";
    QTest::newRow("sound on the modulator Play") << int(R::ModulatorPlay) << "file:///s/v.aiff"
                                                 << "/s/v.aiff"
                                                 << "/s/synth.wav" << true << "";
    QTest::newRow("sound on the carrier Eject") << int(R::CarrierEject) << "file:///s/pad.wav"
                                                << "/s/voice.wav"
                                                << "/s/pad.wav" << true << "";
    QTest::newRow("no sound on a slot")
        << int(R::ModulatorPath) << "file:///s/notes.txt"
        << "/s/voice.wav"
        << "/s/synth.wav" << true
        << QString(texts::kSourceRefused) + "notes.txt" + texts::kSoundFileNoSound;
    QTest::newRow("sound on a knob") << int(R::ChunkOverlapKnob) << "file:///s/pad.wav"
                                     << "/s/voice.wav"
                                     << "/s/synth.wav" << false << "";
    QTest::newRow("web address on a slot") << int(R::CarrierPath) << "https://example.org/pad.wav"
                                           << "/s/voice.wav"
                                           << "/s/synth.wav" << false << "";
    QTest::newRow("folder on a slot") << int(R::ModulatorPath) << "@folder"
                                      << "/s/voice.wav"
                                      << "/s/synth.wav" << false << "";
    QTest::newRow("no file at all") << int(R::CarrierPath) << ""
                                    << "/s/voice.wav"
                                    << "/s/synth.wav" << false << "";
    QTest::newRow("preset on a knob") << int(R::ChunkLengthKnob) << "@bright"
                                      << "/m/voice.wav"
                                      << "/c/synth.wav" << true << "";
    QTest::newRow("preset on the carrier field") << int(R::CarrierPath) << "@bright"
                                                 << "/m/voice.wav"
                                                 << "/c/synth.wav" << true << "";
    QTest::newRow("broken preset")
        << int(R::Display) << "@broken"
        << "/s/voice.wav"
        << "/s/synth.wav" << true
        << QString(texts::kPresetNotRead) + "the file has only 3 of its 13 lines";
  }

  void drops() {
    QFETCH(int, at);
    QFETCH(QString, url);
    QFETCH(QString, modulator);
    QFETCH(QString, carrier);
    QFETCH(bool, taken);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteFile(dir.filePath("bright.ovp"), kBrightPreset);
    WriteFile(dir.filePath("broken.ovp"), "/m.wav\r\n/c.wav\r\n 1024 \r\n");
    if (url == QStringLiteral("@folder"))
      url = QUrl::fromLocalFile(dir.path()).toString();
    else if (url.startsWith('@'))
      url = QUrl::fromLocalFile(dir.filePath(url.mid(1) + ".ovp")).toString();

    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.state.recorded = true;
    panel.platform.notSounds["/s/notes.txt"] =
        std::string("notes.txt") + texts::kSoundFileNoSound;
    panel.form->Refresh();
    QMimeData data;
    if (url.isEmpty())
      data.setText(QStringLiteral("just some text"));
    else
      data.setUrls({QUrl(url)});
    // Entering is taken for every drag that brings a local file, wherever it lands.
    const bool bringsFile = QUrl(url).isLocalFile() && !QFileInfo(QUrl(url).toLocalFile()).isDir();
    const auto [entered, dropped] = DragAndDrop(panel.form.get(), CentreOf(layout::Role(at)), data);
    QCOMPARE(entered, bringsFile);
    QCOMPARE(dropped, taken);
    QCOMPARE(Q(panel.state.modulatorPath), modulator);
    QCOMPARE(Q(panel.state.carrierPath), carrier);
    QCOMPARE(panel.Child<QLineEdit>("modulatorPath")->text(), modulator);
    QCOMPARE(panel.Child<QLineEdit>("carrierPath")->text(), carrier);
    QCOMPARE(panel.platform.messages.empty() ? QString() : Q(panel.platform.messages.back()),
             message);
    QVERIFY(panel.platform.dialogs.empty());
    // A new source makes the preview stale; a preset, as Preset Load, leaves Recorded alone.
    const bool newSource = taken && !url.endsWith(".ovp") && message.isEmpty();
    QCOMPARE(panel.state.recorded, newSource ? false : true);
  }

  // A dropped file whose name is not UTF-8 (its bytes percent-escaped in the drag's URL) is the
  // source under the name the file system has for it.
  void aDroppedNameThatIsNotUtf8KeepsItsBytes() {
    Panel panel;
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("file:///s/caf%E9%20voice.wav"))});
    const auto [entered, dropped] =
        DragAndDrop(panel.form.get(), CentreOf(layout::Role::ModulatorPath), data);
    QVERIFY(entered && dropped);
    QCOMPARE(panel.state.modulatorPath, std::string("/s/caf\xe9 voice.wav"));
  }

  // A drag that enters the panel over its background and goes on to a slot lands there: its
  // enter is taken (Qt sends no more moves to a window that refused a drag's enter), each move
  // says whether it may land where it is, and the drop on the slot makes its source.
  void aDragEnteringOverTheBackgroundReachesASlot() {
    Panel panel;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/s/new voice.wav"))});
    const QPoint background(100, 118);
    QCOMPARE(panel.form->childAt(background), nullptr);
    QDragEnterEvent enter(background, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.form.get(), &enter);
    QVERIFY(enter.isAccepted());
    struct Step {
      layout::Role over;
      bool mayLand;
    };
    for (const Step& step :
         {Step{layout::Role::ChunkOverlapKnob, false}, Step{layout::Role::ModulatorPath, true}}) {
      QDragMoveEvent move(CentreOf(step.over), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
      QApplication::sendEvent(panel.form.get(), &move);
      QCOMPARE(move.isAccepted(), step.mayLand);
    }
    QDropEvent drop(QPointF(CentreOf(layout::Role::ModulatorPath)), Qt::CopyAction, &data,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel.form.get(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(Q(panel.state.modulatorPath), QStringLiteral("/s/new voice.wav"));
  }

  // Choosing a new file for a slot makes the preview stale, as turning a knob does; a cancelled
  // Eject leaves it playable.
  void aNewSourceClearsRecorded() {
    Panel panel;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.Click(layout::Role::Record);
    panel.Click(layout::Role::CarrierEject);  // cancelled
    QCOMPARE(panel.state.recorded, true);
    panel.platform.dialogAnswers = {"/s/other-voice.wav"};
    panel.Click(layout::Role::ModulatorEject);
    QCOMPARE(panel.platform.dialogs.back().kind, FileKind::Sound);
    QCOMPARE(panel.state.recorded, false);
    panel.Click(layout::Role::Play);
    QCOMPARE(panel.platform.messages, std::vector<std::string>{texts::kNotRecorded});
    QVERIFY(panel.platform.played.empty());
  }

  // 1x, 1.5x and 2x, from Ctrl + and - or the right-click menu: every control scaled with the
  // panel, drawn from the 2x artwork above 1x, a drag as far per pixel of the pointer as before,
  // and the size and the place kept for the next start.
  // At 1.5x a control's edges fall between device pixels: the panel's artwork shows to the
  // control's last device pixel, with no dark seam along its right or bottom edge (one device
  // pixel wide where the screen's own scale is 2).
  void noSeamsAroundTheKnobsAndLampsAt1_5x() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.form->SetPanelSize(1.5);
    const QImage all = panel.Grab();
    const qreal dpr = panel.form->devicePixelRatioF();
    auto meanGray = [&](const QRect& r) {
      long sum = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) sum += qGray(all.pixel(x, y));
      return sum / (r.width() * r.height());
    };
    for (layout::Role role : {layout::Role::ChunkLengthLamp, layout::Role::ChunkOverlapLamp,
                              layout::Role::BandCountLamp, layout::Role::ChunkLengthKnob,
                              layout::Role::ChunkOverlapKnob, layout::Role::BandCountKnob}) {
      const QRect g = panel.Control(role)->geometry();
      const QRect d(qRound(g.x() * dpr), qRound(g.y() * dpr), qRound(g.width() * dpr),
                    qRound(g.height() * dpr));
      const QString name = QString::fromUtf8(layout::ControlFor(role).name.data());
      const QRect right(d.right(), d.top(), 1, d.height());
      const QRect bottom(d.left(), d.bottom(), d.width(), 1);
      // The edge is as light as the device pixels just inside it, give or take the artwork.
      for (const QRect& edge : {right, bottom}) {
        const QRect inside = edge.translated(edge == right ? -1 : 0, edge == right ? 0 : -1);
        QVERIFY2(meanGray(edge) * 2 >= meanGray(inside),
                 qPrintable(QStringLiteral("%1: a dark seam at %2,%3 (%4 against %5 inside)")
                                .arg(name)
                                .arg(edge.x())
                                .arg(edge.y())
                                .arg(meanGray(edge))
                                .arg(meanGray(inside))));
      }
    }
  }

  // While the preview plays, a knob's change renders it again: once per pause in a drag and at
  // the release, never per move; the lit lamp and the display stay with the knob being turned;
  // the complete render takes over the sound playing.
  void thePreviewFollowsTheKnobsWhilePlaying() {
    REQUIRE_ARTWORK();
    Panel panel;
    auto& launches = panel.platform.launches;
    panel.state.modulatorPath = "/s/voice.wav";
    panel.state.carrierPath = "/s/synth.wav";
    panel.Click(layout::Role::Record);
    panel.platform.FinishLaunch(0, 0);
    panel.Click(layout::Role::Play);
    QCOMPARE(panel.platform.played, (std::vector<std::string>{"/work/dir/vocoder.tmp"}));

    QWidget* w = panel.Control(KnobRole(kChunkOverlapKnob));
    const QPoint start = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    for (int y = 1; y <= 12; ++y) MoveWith(w, start + QPoint(0, y), Qt::LeftButton, {});
    QCOMPARE(launches.size(), size_t(1));  // the drag goes on: nothing yet
    QTest::qWait(400);                      // a pause, the button still held
    QCOMPARE(launches.size(), size_t(2));
    QCOMPARE(launches[1].argv[4], std::to_string(KnobValue(panel.state, kChunkOverlapKnob)));
    QCOMPARE(panel.state.drag.what, KnobDrag(kChunkOverlapKnob));
    for (int y = 13; y <= 20; ++y) MoveWith(w, start + QPoint(0, y), Qt::LeftButton, {});
    QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(0, 20));
    QCOMPARE(launches.size(), size_t(3));
    QVERIFY(launches[1].stopped);  // the latest run wins
    QCOMPARE(panel.state.recorded, true);
    ExpectLamps(panel, kChunkOverlapKnob);
    QCOMPARE(panel.Child<QLineEdit>("display")->text(),
             QString::number(KnobValue(panel.state, kChunkOverlapKnob)));
    QTest::qWait(300);  // the pause timer of the drag is over with the release
    QCOMPARE(launches.size(), size_t(3));
    panel.platform.FinishLaunch(2, 0);
    QCOMPARE(std::count(panel.platform.events.begin(), panel.platform.events.end(),
                        "switch:/work/dir/vocoder.tmp"),
             1);
    QVERIFY(panel.form->PlayLit());  // still the same sound

    // A wheel notch and a key step are changes too.
    Wheel(panel.Control(KnobRole(kBandCountKnob)), 120);
    QCOMPARE(launches.size(), size_t(4));
    QWidget* length = panel.Control(KnobRole(kChunkLengthKnob));
    length->setFocus();
    QTest::keyClick(length, Qt::Key_Up);
    QCOMPARE(launches.size(), size_t(5));

    // Off in the menu: today's rules, and the choice is kept.
    OpenMenu(panel);
    QAction* follow = nullptr;
    for (QAction* a : panel.form->Menu()->actions())
      if (a->text() == texts::kMenuFollowKnobs) follow = a;
    QVERIFY(follow && follow->isChecked());
    follow->trigger();
    panel.form->Menu()->close();
    QCOMPARE(panel.platform.settings[texts::kSettingFollowKnobs], texts::kSettingOff);
    Wheel(panel.Control(KnobRole(kBandCountKnob)), 120);
    QCOMPARE(launches.size(), size_t(5));
    QCOMPARE(panel.state.recorded, false);
    panel.Click(layout::Role::Play);
    QCOMPARE(panel.platform.messages.back(), texts::kNotRecorded);
  }

  // With the bundled engine, the display shows Chunk Overlap's value and the overlap the engine
  // uses, both, whole in the field, and the tooltip says so too; with another engine both show
  // the knob's value as it is.
  void theOverlapTheEngineUsesIsShown() {
    REQUIRE_ARTWORK();
    for (const qreal size : {1.0, 2.0}) {
      Panel panel;
      panel.form->SetPanelSize(size);
      KnobOf(panel.state, kChunkLengthKnob).value = 256;
      KnobOf(panel.state, kChunkOverlapKnob).value = 297;
      panel.state.litKnob = kChunkOverlapKnob;
      panel.state.display = "297";
      panel.form->Refresh();
      QCOMPARE(panel.Control(KnobRole(kChunkOverlapKnob))->toolTip(),
               QStringLiteral("Chunk Overlap: 297 (128 used at Chunk Length 256)"));
      auto* display = panel.Child<QLineEdit>("display");
      const QString both = QStringLiteral("297") + QString::fromUtf8(texts::kDisplayUsedMark) + "128";
      QCOMPARE(display->text(), both);
      // Whole in the field (wide enough for both).
      QVERIFY(display->fontMetrics().horizontalAdvance(both) <= display->width() - 4);
      QCOMPARE(display->font().pixelSize(), qRound(14 * size));  // at the display's own size
      KnobOf(panel.state, kChunkOverlapKnob).value = 124;
      panel.state.display = "124";
      KnobOf(panel.state, kChunkLengthKnob).value = 1024;
      panel.form->Refresh();
      QCOMPARE(panel.Control(KnobRole(kChunkOverlapKnob))->toolTip(),
               QStringLiteral("Chunk Overlap: 124"));
      QCOMPARE(display->text(), QStringLiteral("124"));
      QCOMPARE(display->font().pixelSize(), qRound(14 * size));  // the display's own size again

      // Another engine: the panel does not know its rules.
      panel.setup.enginePath = "/opt/other/vocoder";
      KnobOf(panel.state, kChunkLengthKnob).value = 256;
      KnobOf(panel.state, kChunkOverlapKnob).value = 297;
      panel.state.display = "297";
      panel.form->Refresh();
      QCOMPARE(display->text(), QStringLiteral("297"));
      QCOMPARE(panel.Control(KnobRole(kChunkOverlapKnob))->toolTip(),
               QStringLiteral("Chunk Overlap: 297"));
    }
  }

  // F2 and the menu open the sound window, which shows the panel's sounds; the panel's note of
  // a complete render waits for nobody.
  void theSoundWindowAndTheRenderNote() {
    REQUIRE_ARTWORK();
    Panel panel;
    SoundPicture voice;
    voice.frames = 8000;
    voice.rate = 8000;
    voice.channels = 1;
    voice.low.assign(10, -0.5f);
    voice.high.assign(10, 0.5f);
    panel.platform.pictures["/s/voice.wav"] = voice;
    QTemporaryDir dir;
    const QString modulator = dir.filePath("voice.wav");
    WriteFile(modulator, "RIFF");  // the window reads only what exists; the fake reads it
    panel.platform.pictures[modulator.toStdString()] = voice;
    panel.state.modulatorPath = modulator.toStdString();
    QVERIFY(!panel.form->Sounds());
    QTest::keyClick(panel.form.get(), Qt::Key_F2);
    QVERIFY(panel.form->Sounds());
    QVERIFY(panel.form->Sounds()->isVisible());
    QTRY_COMPARE(panel.form->Sounds()->Facts(SoundWindow::kModulator),
                 QStringLiteral("voice.wav  0:01.0, 8000 Hz, 1 channel"));
    // It stands beside the panel, and stays beside it as the panel grows, growing with it.
    SoundWindow* sounds = panel.form->Sounds();
    const auto besideThePanel = [&] {
      const QRect p = panel.form->frameGeometry(), s = sounds->frameGeometry();
      return !p.intersects(s) && s.top() == p.top() &&
             (s.left() - p.right() <= 2 * 9 || p.left() - s.right() <= 2 * 9);
    };
    // Room on one side of the panel for the window at its smallest (this test's screen is small).
    const auto room = [&] {
      const QRect p = panel.form->frameGeometry();
      const QRect screen = panel.form->screen()->availableGeometry();
      return std::max(screen.right() - p.right(), p.left() - screen.left()) >
             sounds->minimumWidth() + 2 * 9;
    };
    if (room()) QVERIFY(besideThePanel());
    const QSize small = sounds->size();
    panel.form->SetPanelSize(2);
    QCOMPARE(sounds->Scale(), 2.0);
    QVERIFY(sounds->size().height() == std::min(2 * small.height(),
                                                panel.form->screen()->availableGeometry().height()) ||
            sounds->size().height() == sounds->minimumHeight());
    if (room()) QVERIFY(besideThePanel());
    panel.form->SetPanelSize(1);
    QCOMPARE(sounds->Scale(), 1.0);
    if (room()) QVERIFY(besideThePanel());
    panel.form->Sounds()->close();
    OpenMenu(panel);
    for (QAction* a : panel.form->Menu()->actions())
      if (a->text() == texts::kMenuSoundWindow) a->trigger();
    QVERIFY(panel.form->Sounds()->isVisible());
    panel.form->Sounds()->close();

    panel.form->ShowNote("take.wav is written", "0:04.2 long, in /r", "/r/take.wav");
    QLabel* note = panel.form->Note();
    QVERIFY(note && note->isVisible());
    QVERIFY(note->text().contains("take.wav is written"));
    QVERIFY(note->text().contains("0:04.2 long, in /r"));
    QVERIFY(note->text().contains("file:///r"));
    // The Open Folder link is drawn bright on the note's black, not in the palette's dark blue
    // (the summary and the body are rgb(0, 200, 80): only the link reaches a green above 230).
    const QImage shown = note->grab().toImage();
    int brightLink = 0, darkBlue = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        if (c.green() > 230) ++brightLink;
        if (c.blue() > 100 && c.blue() > c.green()) ++darkBlue;
      }
    QVERIFY(brightLink > 0);
    QCOMPARE(darkBlue, 0);
    QVERIFY(!QApplication::activeModalWidget());
    // Its link shows the file itself, as the notification's Open Folder does.
    emit note->linkActivated(QStringLiteral("file:///r"));
    QCOMPARE(panel.platform.events.back(), std::string("show:/r/take.wav"));
    // Words longer than the room left of the socket stay on the screen.
    panel.form->move(panel.form->screen()->availableGeometry().topLeft());
    panel.form->ShowNote(std::string(120, 'x') + ".wav ends after 0.00 s of the 5.00 s its header gives",
                         texts::kRunCutShortBody, "/r/" + std::string(120, 'x') + ".wav");
    const QRect screen = panel.form->screen()->availableGeometry();
    QVERIFY(screen.contains(panel.form->Note()->frameGeometry()));
    QThreadPool::globalInstance()->waitForDone();
  }

  // The sound window's place beside the panel.
  void theSoundWindowGoesBesideThePanel() {
    struct Row {
      const char* what;
      QRect panel;
      QSize size;
      QRect screen, expected;
    };
    const QSize smallest(320, 260);
    const Row rows[] = {
        {"room on the right", {90, 113, 243, 306}, {620, 380}, {0, 0, 1920, 1080},
         {341, 113, 620, 380}},
        {"at 2x, room on the right", {90, 113, 486, 612}, {1240, 760}, {0, 0, 1920, 1080},
         {584, 113, 1240, 760}},
        {"room only on the left", {1500, 113, 243, 306}, {620, 380}, {0, 0, 1920, 1080},
         {872, 113, 620, 380}},
        {"neither: the larger side, narrowed", {90, 113, 243, 306}, {620, 380}, {0, 0, 800, 600},
         {341, 113, 459, 380}},
        {"neither, and too little even for its smallest: on the screen", {300, 113, 243, 306},
         {620, 380}, {0, 0, 800, 600}, {0, 113, 320, 380}},
        {"taller than the screen", {90, 113, 486, 612}, {1240, 760}, {0, 0, 1920, 700},
         {584, 0, 1240, 700}},
        {"a second screen on the left", {-1500, 200, 243, 306}, {620, 380}, {-1920, 0, 1920, 1080},
         {-1249, 200, 620, 380}},
    };
    for (const Row& r : rows)
      QVERIFY2(BesidePanel(r.panel, r.size, smallest, r.screen, 8) == r.expected, r.what);
  }

  void sizesAndPlaceAreKept() {
    REQUIRE_ARTWORK();
    Panel panel;
    QCOMPARE(panel.form->PanelSize(), 1.0);
    QTest::mouseClick(panel.form.get(), Qt::RightButton, {}, QPoint(100, 118));
    QMenu* menu = panel.form->Menu();
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QStringList entries;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) entries << a->text();
    QCOMPARE(entries, (QStringList{texts::kMenuDemoSounds, QStringLiteral("Undo\tCtrl+Z"), QStringLiteral("Redo\tCtrl+Shift+Z"),
                                   texts::kMenuSizes[0], texts::kMenuSizes[1], texts::kMenuSizes[2],
                                   texts::kMenuFollowKnobs, texts::kMenuLoopPreview,
                                   texts::kMenuSoundWindow, texts::kMenuRecentPresets,
                                   texts::kMenuStopSound, texts::kMenuHelp}));
    QVERIFY(MenuEntry(menu, texts::kMenuSizes[0])->isChecked());
    MenuEntry(menu, texts::kMenuSizes[1])->trigger();
    QCOMPARE(panel.form->PanelSize(), 1.5);
    QCOMPARE(panel.form->size(), QSize(365, 459));
    QCOMPARE(panel.Control(layout::Role::ChunkLengthKnob)->geometry(), QRect(50, 243, 48, 48));
    QCOMPARE(panel.platform.settings[texts::kSettingPanelSize], std::string("1.5"));

    QTest::keyClick(panel.form.get(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(panel.form->PanelSize(), 2.0);
    QCOMPARE(panel.form->size(), QSize(2 * layout::kPanelWidth, 2 * layout::kPanelHeight));
    for (const auto& c : layout::kControls)
      QCOMPARE(panel.Child(c.name)->geometry(),
               QRect(2 * c.rect.x, 2 * c.rect.y, 2 * c.rect.w, 2 * c.rect.h));
    if (panel.form->devicePixelRatioF() == 1) {
      // Each pixel of the 2x drawing is a pixel of the screen.
      const auto& r = layout::ControlFor(layout::Role::ChunkLengthKnob).rect;
      const QImage shown = panel.Grab().copy(2 * r.x, 2 * r.y, 2 * r.w, 2 * r.h);
      QImage expected = KnobFrame(800, 2);
      expected.setDevicePixelRatio(1);
      QCOMPARE(shown, expected);
    }
    QWidget* knob = panel.Control(layout::Role::ChunkLengthKnob);
    QTest::mousePress(knob, Qt::LeftButton, {}, knob->rect().center());
    QTest::mouseMove(knob, knob->rect().center() + QPoint(0, 7));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, knob->rect().center() + QPoint(0, 7));
    QCOMPARE(panel.state.knobs[0].position, Int16(510));

    // Moved: the place is kept once the panel stands still.
    panel.form->move(300, 200);
    QTRY_COMPARE(panel.platform.settings[texts::kSettingPanelPosition], std::string("300,200"));

    // The next start: the same size and place, from the same settings.
    PanelState state;
    PanelWindow again(state, panel.setup, panel.platform);
    QCOMPARE(again.PanelSize(), 2.0);
    QCOMPARE(again.size(), QSize(2 * layout::kPanelWidth, 2 * layout::kPanelHeight));
    QCOMPARE(again.pos(), QPoint(300, 200));
    // A place off every screen is not used.
    panel.platform.settings[texts::kSettingPanelPosition] = "-90000,-90000";
    PanelWindow offScreen(state, panel.setup, panel.platform);
    QCOMPARE(offScreen.pos(), QPoint(layout::kPanelLeft, layout::kPanelTop));
  }
};

QTEST_MAIN(PanelWindowTest)
#include "panel_window_test.moc"
