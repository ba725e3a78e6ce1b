// Form1 with real widgets and real mouse events, offscreen. Run once at scale factor 1 and once at
// 2 (QT_SCALE_FACTOR): the grabbed pixels are compared with the frames of the sprite sheets as the
// program carries them, 1x or 2x, so the checks hold whatever the artwork looks like.
#include "panel/form1.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "core/texts.h"
#include "panel/knob_rules.h"
#include "panel/layout.h"
#include "tests/support/fake_platform.h"

using namespace orvane;

namespace {

// The panel with the platform fake, started as the program starts it.
struct Panel {
  FakePlatform platform;
  PanelState state;
  SetupState setup;
  std::unique_ptr<Form1> form;

  Panel() {
    setup.VOC = "/opt/orvane/vocoder";
    form = std::make_unique<Form1>(state, setup, platform);
    Form1_Load(state);
    state.TempWav = "/work/dir/vocoder.tmp";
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

layout::Role KnobRole(int n) { return layout::kKnobRoles[n - 1]; }
layout::Role LampRole(int n) { return layout::kLampRoles[n - 1]; }

// The columns every lamp box shows of either frame (16: the narrowest box), in device pixels.
QImage LampColumns(const Panel& panel, int n) {
  const auto& c = layout::ControlFor(LampRole(n));
  return panel.Region({c.rect.x, c.rect.y, 16, c.rect.h});
}
QImage LampFrame(int n, bool lit, int scale) {
  const auto& sheet = layout::SpriteNamed(layout::ControlFor(LampRole(n)).art);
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
  const auto& sheet = layout::SpriteNamed(c.art);
  return Expected(sheet.art, scale, QRect(16, 0, c.rect.w - 16, sheet.height),
                  QSize(c.rect.w - 16, sheet.height));
}

QImage ButtonFrame(layout::Role role, bool lit, int scale) {
  const auto& c = layout::ControlFor(role);
  const auto& sheet = layout::SpriteNamed(c.art);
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

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void windowAndControlsFollowTheLayout() {
    Panel panel;
    Form1& form = *panel.form;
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
    QCOMPARE(panel.Child<QLineEdit>("Text1")->text(), QStringLiteral("1024"));
  }

  void createdHiddenAtItsPlace() {
    FakePlatform platform;
    PanelState state;
    SetupState setup;
    Form1 form(state, setup, platform);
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

    QTest::newRow("chunk length 7 px down") << 1 << Qt::LeftButton << 7 << 1024 << 1024 << 2048;
    QTest::newRow("chunk length to the bottom, right button")
        << 1 << Qt::RightButton << 60 << 1600 << 1568 << 4096;
    QTest::newRow("band count to the bottom, middle button")
        << 3 << Qt::MiddleButton << 60 << 1600 << 1568 << 128;
    QTest::newRow("chunk overlap to the top") << 2 << Qt::LeftButton << -20 << 0 << 0 << 0;
    QTest::newRow("chunk overlap plain click") << 2 << Qt::LeftButton << 0 << 384 << 384 << 124;
    QTest::newRow("band count plain click, right button")
        << 3 << Qt::RightButton << 0 << 384 << 384 << 32;
  }

  void knobDragsAndClicks() {
    REQUIRE_ARTWORK();
    QFETCH(int, knob);
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, pixels);
    QFETCH(int, face);
    QFETCH(int, frameX);
    QFETCH(int, value);

    Panel panel;
    panel.state.Recorded = kTrue;
    QWidget* w = panel.Control(KnobRole(knob));
    const QPoint start = w->rect().center();
    const QPoint end = start + QPoint(0, pixels);
    QTest::mousePress(w, button, {}, start);
    QCOMPARE(panel.state.MouseDrag, Int16(knob));
    ExpectLamps(panel, knob);  // lit at the press
    if (pixels != 0) {
      // In steps, as a hand moves, then on to the end.
      for (int step = 1; step < 4; ++step)
        QTest::mouseMove(w, start + QPoint(0, pixels * step / 4));
      QTest::mouseMove(w, end);
    }
    QTest::mouseRelease(w, button, {}, end);

    QCOMPARE(panel.state.MouseDrag, Int16(kDragNothing));
    QCOMPARE(int(KnobFace(panel.state, knob)), face);
    QCOMPARE(int(KnobValue(panel.state, knob)), value);
    QCOMPARE(panel.Child<QLineEdit>("Text1")->text(), QString::number(value));
    QCOMPARE(panel.state.Recorded, kFalse);
    ExpectKnob(panel, knob, frameX);
    ExpectLamps(panel, knob);
    for (int other = 1; other <= 3; ++other)
      if (other != knob) ExpectKnob(panel, other, other == 1 ? 800 : 384);
  }

  void aSecondButtonDoesNotRestartTheTurn() {
    Panel panel;
    QWidget* w = panel.Control(layout::Role::Knob1);
    const QPoint start = w->rect().center();
    QTest::mousePress(w, Qt::LeftButton, {}, start);
    QTest::mouseMove(w, start + QPoint(0, 3));
    QTest::mousePress(w, Qt::RightButton, {}, start + QPoint(0, 3));
    QTest::mouseMove(w, start + QPoint(0, 5));
    QTest::mouseRelease(w, Qt::RightButton, {}, start + QPoint(0, 5));
    QCOMPARE(panel.state.MouseDrag, Int16(kDragKnob1));  // the left button is still down
    QTest::mouseMove(w, start + QPoint(0, 7));
    QTest::mouseRelease(w, Qt::LeftButton, {}, start + QPoint(0, 7));
    QCOMPARE(panel.state.W1, Int16(510));
    QCOMPARE(panel.state.ChunkLength, Int16(2048));
  }

  // The fake engine is slow: its runs end when the test says. Record stays lit while a render
  // of its own runs, and at least Timer2's 1.5 s from the last Record.
  void recordLightsWhileItsRenderRuns() {
    REQUIRE_ARTWORK();
    Panel panel;
    panel.state.Modulator = "/s/voice.wav";
    panel.state.Carrier = "/s/synth.wav";
    QTimer* timer2 = panel.Timer("Timer2");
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
    panel.state.Modulator = "/s/voice.wav";
    panel.state.Carrier = "/s/synth.wav";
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

  // Play stays lit while its sound plays, at least Timer1's 0.5 s; Escape stops the sound, and
  // another sound replacing it ends it too.
  void playLightsWhileItsSoundPlays() {
    REQUIRE_ARTWORK();
    Panel panel;
    QTimer* timer1 = panel.Timer("Timer1");
    QVERIFY(timer1);
    QCOMPARE(timer1->interval(), 500);
    panel.state.Recorded = kTrue;
    panel.Click(layout::Role::Play);
    QCOMPARE(panel.platform.played, std::vector<std::string>{panel.state.TempWav});
    ExpectButton(panel, layout::Role::Play, true);
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
    ExpectButton(panel, layout::Role::Play, true);
    panel.platform.EndSound();
    ExpectButton(panel, layout::Role::Play, false);

    panel.Click(layout::Role::Play);
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
    QTest::keyClick(panel.form.get(), Qt::Key_Escape);
    QCOMPARE(panel.platform.events.back(), std::string("stop"));
    ExpectButton(panel, layout::Role::Play, false);

    panel.Click(layout::Role::Play);
    panel.state.Carrier = "/s/synth.wav";
    panel.Click(layout::Role::CarrierPlay);
    QTRY_VERIFY_WITH_TIMEOUT(!timer1->isActive(), 5000);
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
    panel.state.Modulator = modulator.toStdString();
    panel.state.Carrier = "/s/synth.wav";
    panel.platform.dialogAnswers = {"/out/render.wav"};
    panel.Click(layout::Role(role));
    QCOMPARE(int(panel.platform.launches.size()), launches);
    if (!message.isEmpty())
      QCOMPARE(panel.platform.messages, std::vector<std::string>{message.toStdString()});
    ExpectButton(panel, layout::Role::Record, false);
    ExpectButton(panel, layout::Role::Play, false);
    QVERIFY(!panel.Timer("Timer1")->isActive());
    QVERIFY(!panel.Timer("Timer2")->isActive());
    if (launches > 0) ExpectLamps(panel, 0);  // Wav Out darkens the lamps as Record does
  }

  void pressingAKnobAfterARecordMakesPlayRefuse() {
    Panel panel;
    panel.state.Modulator = "/s/voice.wav";
    panel.state.Carrier = "/s/synth.wav";
    panel.Click(layout::Role::Record);
    QWidget* knob = panel.Control(layout::Role::Knob3);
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
    std::string& path = modulator ? panel.state.Modulator : panel.state.Carrier;
    path = before.toStdString();
    panel.form->Refresh();
    if (!answer.isEmpty()) panel.platform.dialogAnswers = {answer.toStdString()};

    panel.Click(role);
    QCOMPARE(Q(path), after);
    auto* field = panel.Child<QLineEdit>(modulator ? "Modulator" : "Carrier");
    QCOMPARE(field->text(), after);
    // An empty slot's tooltip says how to fill it.
    const char* emptyTip = TextsOf(layout::ControlFor(modulator ? layout::Role::ModulatorPath
                                                                : layout::Role::CarrierPath))
                               .tip;
    QCOMPARE(field->toolTip(), after.isEmpty() ? QString::fromUtf8(emptyTip) : after);
    if (eject) {
      QCOMPARE(panel.platform.dialogs.size(), size_t(1));
      QCOMPARE(panel.platform.dialogs[0].filter, std::string(texts::kSourceFilter));
      QVERIFY(!panel.platform.dialogs[0].save);
    } else {
      QVERIFY(panel.platform.dialogs.empty());
    }
    QCOMPARE(panel.platform.played.empty() ? QString() : Q(panel.platform.played.back()), played);
    QCOMPARE(panel.platform.messages.empty() ? QString() : Q(panel.platform.messages.back()),
             message);
  }

  // A path longer than its field shows its end, the file name; a short one starts at the left.
  void longPathsShowTheirEnd() {
    Panel panel;
    const auto& c = layout::ControlFor(layout::Role::ModulatorPath);
    const int s = panel.Scale();
    const int tail = 24;  // the rightmost pixels, inside the file name's width
    auto draw = [&](const std::string& path) {
      panel.state.Modulator = path;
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
    QCOMPARE(panel.Child<QLineEdit>("Modulator")->toolTip(),
             Q("/aaaa/" + dirs + "/voice-take-two.wav"));

    const QImage shortPath = draw("/s/v.wav");
    QVERIFY(hasText(shortPath.copy(0, 0, tail * s, shortPath.height())));
    QVERIFY(!hasText(right(shortPath)));
  }

  void dragByTheBackgroundKeepsTheGrabPoint() {
    Panel panel;
    Form1& form = *panel.form;
    const QPoint grab(100, 118);  // on the background, between the source and knob panels
    QCOMPARE(form.childAt(grab), nullptr);
    const QPoint before = form.pos();

    QTest::mousePress(&form, Qt::LeftButton, {}, grab);
    QCOMPARE(panel.state.MouseDrag, Int16(kDragWindow));
    QCOMPARE(form.cursor().shape(), Qt::SizeAllCursor);
    QVERIFY(form.pos() == before);  // the press alone moves nothing

    // The pointer 10 px right and 5 px down: the panel follows by just as much.
    QTest::mouseMove(&form, grab + QPoint(10, 5));
    QTRY_COMPARE(form.pos(), before + QPoint(10, 5));
    QCOMPARE(panel.state.MouseX, float((before.x() + 10) * 15));
    QCOMPARE(panel.state.MouseY, float((before.y() + 5) * 15));
    QTest::mouseMove(&form, grab + QPoint(-30, 2));
    QTRY_COMPARE(form.pos(), before + QPoint(10 - 30, 5 + 2));

    QTest::mouseRelease(&form, Qt::LeftButton, {}, grab + QPoint(-30, 2));
    QCOMPARE(panel.state.MouseDrag, Int16(kDragNothing));
    QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

    // A lamp, a text field or a button is a control, not the background.
    for (auto role : {layout::Role::Lamp2, layout::Role::CarrierPath, layout::Role::Minimise}) {
      QWidget* w = panel.Control(role);
      QTest::mousePress(w, Qt::LeftButton, {}, w->rect().center());
      QCOMPARE(panel.state.MouseDrag, Int16(kDragNothing));
      QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-5, -5));
    }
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
    QCOMPARE(panel.Child<QLineEdit>("Modulator")->text(), QStringLiteral("/m/voice.wav"));
    QCOMPARE(panel.Child<QLineEdit>("Carrier")->text(), QStringLiteral("/c/synth.wav"));
    QCOMPARE(panel.Child<QLineEdit>("Text1")->text(), QStringLiteral("64"));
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
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
