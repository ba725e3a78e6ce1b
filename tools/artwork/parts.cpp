#include "parts.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "canvas.h"
#include "core/texts.h"
#include "lettering.h"
#include "materials.h"
#include "panel/layout.h"
#include "shapes.h"

namespace orvane::artwork {

namespace {

namespace layout = orvane::layout;
namespace texts = orvane::texts;

// Pixel ranges of the background, both ends included.
struct Span {
  int x0, x1, y0, y1;
  QRectF rect() const { return QRectF(x0, y0, x1 - x0 + 1, y1 - y0 + 1); }
};

// The plates set into the marble frame.
constexpr Span kTitleBand{8, 231, 4, 24};
constexpr Span kSourcePanel{8, 231, 30, 111};
constexpr Span kKnobPanel{8, 231, 126, 238};
constexpr Span kPresetPanel{8, 127, 254, 295};
constexpr Span kOutputPanel{136, 231, 254, 295};

// The black windows the controls sit in, each around one control or two neighbours (a and b):
// the rectangle that holds both, reaching beyond it by the margins (pixels; a negative margin
// lies inside it).
struct Window {
  layout::Role a, b;
  int left, top, right, bottom;
};
// clang-format off
constexpr std::array kWindows{
//         a                             b                            left top right bottom
    Window{layout::Role::Minimise,       layout::Role::Close,          -1, -1, -1, -1},
    Window{layout::Role::ModulatorPath,  layout::Role::ModulatorPath,  -1,  4,  0,  1},
    Window{layout::Role::ModulatorEject, layout::Role::ModulatorPlay,  -1,  0, -1, -2},
    Window{layout::Role::CarrierPath,    layout::Role::CarrierPath,     0,  6,  0, -1},
    Window{layout::Role::CarrierEject,   layout::Role::CarrierPlay,     0,  1, -1, -1},
    Window{layout::Role::Record,         layout::Role::Record,          0,  0, -1, -1},
    Window{layout::Role::Display,        layout::Role::Display,         0,  0,  0, -1},
    Window{layout::Role::Play,           layout::Role::Play,            0,  0, -1,  0},
    Window{layout::Role::PresetLoad,     layout::Role::PresetLoad,      0,  0,  0, -1},
    Window{layout::Role::PresetStore,    layout::Role::PresetStore,     0,  0, -1, -1},
};
// clang-format on

constexpr Span SpanOf(const Window& w) {
  const layout::Rect& a = layout::ControlFor(w.a).rect;
  const layout::Rect& b = layout::ControlFor(w.b).rect;
  return {std::min(a.x, b.x) - w.left, std::max(a.x + a.w, b.x + b.w) - 1 + w.right,
          std::min(a.y, b.y) - w.top, std::max(a.y + a.h, b.y + b.h) - 1 + w.bottom};
}

// The source labels: right end and baseline.
constexpr double kSourceLabelRight = 177.0;
constexpr double kModulatorBaseline = 48.0;
constexpr double kCarrierBaseline = 80.0;
constexpr double kSourceLabelSize = 11.0;

// The knob labels: two lines centred over each knob.
struct KnobLabel {
  layout::Role knob;
  layout::Role lamp;  // the knob's lamp, right of the second line
  const char* first;
  const char* second;
};
constexpr std::array kKnobLabels{
    KnobLabel{layout::Role::ChunkLengthKnob, layout::Role::ChunkLengthLamp, texts::kArtChunk,
              texts::kArtLength},
    KnobLabel{layout::Role::ChunkOverlapKnob, layout::Role::ChunkOverlapLamp, texts::kArtChunk,
              texts::kArtOverlap},
    KnobLabel{layout::Role::BandCountKnob, layout::Role::BandCountLamp, texts::kArtBand,
              texts::kArtCount},
};
// The largest size tried for the knob labels; they shrink until no line reaches a lamp box.
constexpr double kKnobLabelSize = 8.5;
constexpr double kKnobLabelBaseline1 = 142.0;
constexpr double kKnobLabelBaseline2 = 152.0;

// WAV over out, at the output panel's left.
constexpr double kOutputLetteringX = 160.0;
constexpr double kWavBaseline = 272.0;
constexpr double kOutBaseline = 285.0;

// The maker's name and the model in the title band.
constexpr QPointF kEmblemCentre{21.5, 14.5};
constexpr double kMakerX = 31.0;
constexpr double kTitleBaseline = 19.0;

// Knob bezel and knob, around the centre of the 32 x 32 knob box. The bezel and its shadow stay
// clear of the lamp boxes beside the knobs: the lamp sheet shows plain panel.
constexpr double kBezelRadius = 22.0;
constexpr double kBezelFaceRadius = 20.5;
constexpr double kKnobRadius = 14.0;
constexpr double kCapRadius = 11.2;
constexpr int kKnobTicks = 11;  // every 30 degrees of the travel
constexpr double kDegreesPerFrame = 6.0;

// Lamps: the lamp at columns 4-13 and rows 3-12 of its 17 x 17 frame, level with the second
// line of its knob's label.
constexpr QPointF kLampCentre{9.0, 8.0};
constexpr double kLampRadius = 5.0;

const QColor kInk(28, 29, 32, 235);
const QColor kInkHighlight(255, 255, 255, 150);

QPointF CentreOf(const layout::Rect& r) { return QPointF(r.x + r.w / 2.0, r.y + r.h / 2.0); }

// ---- Lettering -------------------------------------------------------------------------------

// Small lettering is printed a little heavier, so it stays as dark as the large.
double InkWeight(double size) { return size < 9.0 ? 0.3 : 0.0; }

// The size at which every knob label clears its lamp's box.
double KnobLabelSize() {
  for (double size = kKnobLabelSize;; size -= 0.25) {
    bool fits = true;
    for (const KnobLabel& label : kKnobLabels) {
      const double x = CentreOf(layout::ControlFor(label.knob).rect).x();
      const double lampLeft = layout::ControlFor(label.lamp).rect.x;
      for (const char* line : {label.first, label.second})
        if (TextPath(Face::Label, size, line, QPointF(x, 0), Align::Centre).boundingRect().right() >
            lampLeft - 0.5 - InkWeight(size) / 2.0)
          fits = false;
    }
    if (fits || size <= 5.0) return size;
  }
}

void PaintTitle(QPainter& p) {
  // Emblem: a ring with a wave through it.
  const QPointF c = kEmblemCentre;
  p.save();
  QPen ring(QColor(214, 217, 222), 1.1);
  p.setPen(ring);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, 5.6, 5.6);
  QPainterPath wave;
  for (int i = 0; i <= 40; ++i) {
    const double t = i / 40.0;
    const double x = c.x() - 4.2 + 8.4 * t;
    const double y =
        c.y() - 2.6 * std::sin(t * 2.0 * std::numbers::pi) * std::sin(t * std::numbers::pi);
    if (i == 0)
      wave.moveTo(x, y);
    else
      wave.lineTo(x, y);
  }
  p.setPen(QPen(QColor(232, 70, 50), 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(wave);
  p.restore();
  // The name in silver on the dark band, the model in a quieter grey after it.
  const QPainterPath maker = TextPath(Face::Logo, 12.5, texts::kArtMaker,
                                      QPointF(kMakerX, kTitleBaseline), Align::Left, 1.3);
  p.fillPath(maker.translated(0, 1.0), QColor(0, 0, 0, 150));
  QLinearGradient silver(0, kTitleBaseline - 9, 0, kTitleBaseline);
  silver.setColorAt(0.0, QColor(246, 247, 249));
  silver.setColorAt(0.55, QColor(196, 200, 206));
  silver.setColorAt(1.0, QColor(150, 154, 160));
  p.fillPath(maker, silver);
  const double modelX = maker.boundingRect().right() + 6.0;
  const QPainterPath model = TextPath(Face::Label, 6.5, texts::kArtModel,
                                      QPointF(modelX, kTitleBaseline), Align::Left, 0.6);
  p.fillPath(model.translated(0, 0.8), QColor(0, 0, 0, 140));
  p.fillPath(model, QColor(150, 154, 160));
}

// ---- Knobs -----------------------------------------------------------------------------------

// The bezel: a chamfered ring throwing a little shadow down and to the left, and a dark well
// with the travel's ticks and the knob's soft shadow.
void PaintBezel(QPainter& p, QPointF c) {
  p.save();
  const QPointF fall(-0.6, 1.0);
  const double reach = kBezelRadius + 1.2;
  QRadialGradient drop(c + fall, reach);
  drop.setColorAt(0.0, QColor(0, 0, 0, 120));
  drop.setColorAt((kBezelRadius - 0.6) / reach, QColor(0, 0, 0, 120));
  drop.setColorAt(1.0, QColor(0, 0, 0, 0));
  Disc(p, c + fall, reach, drop);
  QLinearGradient lip(c + QPointF(13, -17), c + QPointF(-13, 17));
  lip.setColorAt(0.0, QColor(196, 199, 204));
  lip.setColorAt(0.5, QColor(104, 107, 112));
  lip.setColorAt(1.0, QColor(46, 48, 52));
  Disc(p, c, kBezelRadius, lip);
  QRadialGradient well(c, kBezelFaceRadius);
  well.setColorAt(0.0, QColor(14, 15, 17));
  well.setColorAt(0.7, QColor(22, 23, 26));
  well.setColorAt(1.0, QColor(38, 40, 44));
  Disc(p, c, kBezelFaceRadius, well);
  p.setPen(QPen(QColor(0, 0, 0, 150), 0.7));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, kBezelFaceRadius - 0.2, kBezelFaceRadius - 0.2);
  // Ticks every 30 degrees from 7 o'clock to 5 o'clock.
  for (int i = 0; i < kKnobTicks; ++i) {
    const double a = -150.0 + 300.0 * i / (kKnobTicks - 1);
    const bool major = i == 0 || i == kKnobTicks - 1 || i == kKnobTicks / 2;
    p.setPen(QPen(QColor(214, 207, 186, major ? 235 : 170), major ? 1.0 : 0.8, Qt::SolidLine,
                  Qt::FlatCap));
    p.drawLine(Polar(c, major ? 17.0 : 17.6, a), Polar(c, 19.7, a));
  }
  // The knob's shadow in the well: the light comes from the upper right.
  QRadialGradient shadow(c + QPointF(-0.8, 1.1), kKnobRadius + 3.6);
  shadow.setColorAt(0.0, QColor(0, 0, 0, 230));
  shadow.setColorAt(kKnobRadius / (kKnobRadius + 3.6), QColor(0, 0, 0, 200));
  shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
  Disc(p, c + QPointF(-0.8, 1.1), kKnobRadius + 3.6, shadow);
  p.restore();
}

}  // namespace

QPointF Polar(QPointF c, double radius, double degreesFromUp) {
  const double a = degreesFromUp * std::numbers::pi / 180.0;
  return c + QPointF(radius * std::sin(a), -radius * std::cos(a));
}

void Disc(QPainter& p, QPointF c, double r, const QBrush& brush) {
  p.setPen(Qt::NoPen);
  p.setBrush(brush);
  p.drawEllipse(c, r, r);
}

void PaintLabel(QPainter& p, const char* text, double size, QPointF anchor, Align align) {
  PaintPrinted(p, TextPath(Face::Label, size, text, anchor, align), kInk, kInkHighlight,
               InkWeight(size));
}

// The knob body: a dark skirt with fine ridges, a cap with a radial sheen, the fixed highlight at
// the upper right and the cream mark at `angle`.
void PaintKnob(QPainter& p, QPointF c, double angle) {
  p.save();
  QLinearGradient skirt(c + QPointF(9, -11), c + QPointF(-9, 11));
  skirt.setColorAt(0.0, QColor(82, 85, 90));
  skirt.setColorAt(0.45, QColor(38, 39, 43));
  skirt.setColorAt(1.0, QColor(12, 12, 14));
  Disc(p, c, kKnobRadius, skirt);
  // Grip ridges around the skirt, turning with the knob.
  p.setPen(QPen(QColor(0, 0, 0, 70), 0.45));
  for (int i = 0; i < 40; ++i) {
    const double a = angle + i * 9.0;
    p.drawLine(Polar(c, kCapRadius + 0.6, a), Polar(c, kKnobRadius - 0.3, a));
  }
  // The skirt's rim catches the light at the upper right.
  QLinearGradient rim(c + QPointF(10, -10), c + QPointF(-4, 4));
  rim.setColorAt(0.0, QColor(255, 255, 255, 150));
  rim.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setPen(QPen(QBrush(rim), 0.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, kKnobRadius - 0.45, kKnobRadius - 0.45);
  // The cap: a machined face whose sheen lies along the light, so it stays put as the knob turns.
  QConicalGradient sheen(c, 45.0);
  sheen.setColorAt(0.00, QColor(100, 103, 109));
  sheen.setColorAt(0.25, QColor(30, 32, 36));
  sheen.setColorAt(0.50, QColor(78, 81, 87));
  sheen.setColorAt(0.75, QColor(30, 32, 36));
  sheen.setColorAt(1.00, QColor(100, 103, 109));
  Disc(p, c, kCapRadius, sheen);
  QRadialGradient dome(c + QPointF(3.0, -3.0), kCapRadius * 1.6);
  dome.setColorAt(0.0, QColor(255, 255, 255, 30));
  dome.setColorAt(0.55, QColor(0, 0, 0, 40));
  dome.setColorAt(1.0, QColor(0, 0, 0, 150));
  Disc(p, c, kCapRadius, dome);
  p.setPen(QPen(QColor(0, 0, 0, 140), 0.7));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, kCapRadius, kCapRadius);
  // The fixed highlight at the upper right.
  QRadialGradient spot(c + QPointF(4.7, -4.9), 5.2);
  spot.setColorAt(0.0, QColor(255, 255, 255, 190));
  spot.setColorAt(0.35, QColor(255, 255, 255, 70));
  spot.setColorAt(1.0, QColor(255, 255, 255, 0));
  Disc(p, c + QPointF(4.7, -4.9), 5.2, spot);
  // The mark, with a hint of shadow at its lower left.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 0, 0, 140), 2.1, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(Polar(c, 5.6, angle) + QPointF(-0.35, 0.45),
             Polar(c, 10.9, angle) + QPointF(-0.35, 0.45));
  p.setPen(QPen(QColor(244, 234, 204), 1.7, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(Polar(c, 5.6, angle), Polar(c, 10.9, angle));
  p.restore();
}

// ---- Background ------------------------------------------------------------------------------

void PaintBackground(QPainter& p) {
  const QRectF frame(1, 1, layout::kPanelWidth - 2, layout::kPanelHeight - 2);
  PaintField(p, frame, MarbleAt);
  // The frame's faint bevel: its outer edge is rounded off, lit at the top.
  p.fillRect(QRectF(frame.left(), frame.top(), frame.width(), 1), QColor(255, 255, 255, 55));
  p.fillRect(QRectF(frame.left(), frame.top(), 1, frame.height()), QColor(255, 255, 255, 30));
  p.fillRect(QRectF(frame.left(), frame.bottom() - 1, frame.width(), 1), QColor(0, 0, 0, 110));
  p.fillRect(QRectF(frame.right() - 1, frame.top(), 1, frame.height()), QColor(0, 0, 0, 70));
  p.fillRect(QRectF(frame.left() + 1, frame.top() + 1, frame.width() - 2, 1),
             QColor(255, 255, 255, 22));
  p.fillRect(QRectF(frame.left() + 1, frame.bottom() - 2, frame.width() - 2, 1),
             QColor(0, 0, 0, 50));

  PaintPlate(p, kTitleBand.rect(), kDarkAnodised);
  PaintTitle(p);

  for (const Span& panel : {kSourcePanel, kKnobPanel, kPresetPanel, kOutputPanel}) {
    PaintPlate(p, panel.rect(), kAluminium);
    PaintCornerScrews(p, panel.rect(), 4.5, static_cast<uint32_t>(panel.y0));
  }

  PaintLabel(p, texts::kArtModulator, kSourceLabelSize,
             QPointF(kSourceLabelRight, kModulatorBaseline), Align::Right);
  PaintLabel(p, texts::kArtCarrier, kSourceLabelSize, QPointF(kSourceLabelRight, kCarrierBaseline),
             Align::Right);

  const double labelSize = KnobLabelSize();
  for (const KnobLabel& label : kKnobLabels) {
    const layout::Control& knob = layout::ControlFor(label.knob);
    const QPointF c = CentreOf(knob.rect);
    PaintLabel(p, label.first, labelSize, QPointF(c.x(), kKnobLabelBaseline1), Align::Centre);
    PaintLabel(p, label.second, labelSize, QPointF(c.x(), kKnobLabelBaseline2), Align::Centre);
    PaintBezel(p, c);
  }

  PaintLabel(p, texts::kArtWav, 12.0, QPointF(kOutputLetteringX, kWavBaseline), Align::Centre);
  PaintLabel(p, texts::kArtOut, 11.0, QPointF(kOutputLetteringX, kOutBaseline), Align::Centre);

  for (const Window& window : kWindows) PaintWindow(p, SpanOf(window).rect());
}

// ---- Sprites ---------------------------------------------------------------------------------

// The middle frame of the strip points straight up.
double KnobAngle(int frame) { return (frame - layout::KnobStrip().frames / 2) * kDegreesPerFrame; }

void PaintKnobFrame(QPainter& p, int frame, const QImage& panel, const QRectF& under) {
  PaintCrop(p, panel, under, QPointF(0, 0));
  PaintKnob(p, QPointF(under.width() / 2.0, under.height() / 2.0), KnobAngle(frame));
}

void PaintKnobFaces(QPainter& p, const QImage& strip) {
  for (const layout::Control& c : layout::kControls)
    if (c.kind == layout::Kind::Knob)
      PaintCrop(p, strip, QRectF(0, 0, c.rect.w, c.rect.h), QPointF(c.rect.x, c.rect.y));
}

void PaintLampFrame(QPainter& p, int frame, const QImage& panel, const QRectF& under) {
  PaintCrop(p, panel, under, QPointF(0, 0));
  const QPointF c = kLampCentre;
  const bool lit = frame == 1;
  p.save();
  if (lit) PaintGlow(p, c, 8.4, QColor(255, 40, 20, 170));
  // A chrome ring around the dome, in a little shadow of its own.
  Disc(p, c + QPointF(0, 0.35), kLampRadius + 0.5, QColor(0, 0, 0, 80));
  QLinearGradient ring(c + QPointF(2, -kLampRadius), c + QPointF(-2, kLampRadius));
  ring.setColorAt(0.0, QColor(236, 238, 241));
  ring.setColorAt(1.0, QColor(70, 72, 77));
  Disc(p, c, kLampRadius, ring);
  const double dome = kLampRadius - 0.9;
  QRadialGradient body(c, dome, c + QPointF(0.6, -0.9));
  if (lit) {
    body.setColorAt(0.0, QColor(255, 244, 230));
    body.setColorAt(0.3, QColor(255, 110, 80));
    body.setColorAt(0.7, QColor(236, 28, 14));
    body.setColorAt(1.0, QColor(150, 10, 6));
  } else {
    body.setColorAt(0.0, QColor(128, 34, 26));
    body.setColorAt(0.55, QColor(74, 11, 8));
    body.setColorAt(1.0, QColor(30, 3, 3));
  }
  Disc(p, c, dome, body);
  // The dome's reflection of the light above.
  QRadialGradient shine(c + QPointF(0.9, -1.6), 1.8);
  shine.setColorAt(0.0, QColor(255, 255, 255, lit ? 220 : 170));
  shine.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shine);
  p.drawEllipse(c + QPointF(0.9, -1.6), 1.8, 1.2);
  p.restore();
}

}  // namespace orvane::artwork
