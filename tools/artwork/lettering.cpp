/*
 * Turns text into outlines taken from font files and paints such outlines as print with a
 * highlight beneath. LoadFaces fills one static array of raw fonts that TextPath later reads, so
 * it must have succeeded before any text is outlined. TextPath returns bare geometry, and
 * PaintPrinted supplies the colours.
 */
#include "lettering.h"

#include <QFile>
#include <QFont>
#include <QPen>
#include <QRawFont>
#include <QTransform>
#include <array>

namespace orvane::artwork {

namespace {

// Outlines are taken at a large size and scaled down, so no size-dependent hinting enters.
constexpr double kDesignSize = 256.0;

struct FaceFile {
  Face face;
  const char* file;
};

// The order here is free, since slots are picked by the enum's value, but every Face needs an
// entry because the length sizes the font array.
constexpr std::array kFaceFiles{
    FaceFile{Face::Label, "DejaVuSansCondensed-BoldOblique.ttf"},
    FaceFile{Face::Logo, "DejaVuSans-BoldOblique.ttf"},
    FaceFile{Face::Key, "DejaVuSansCondensed-Bold.ttf"},
};

std::array<QRawFont, kFaceFiles.size()>& Faces() {
  static std::array<QRawFont, kFaceFiles.size()> faces;
  return faces;
}

const QRawFont& FontOf(Face face) { return Faces()[static_cast<size_t>(face)]; }

}  // namespace

bool LoadFaces(const QString& folder, QString* error) {
  for (size_t i = 0; i < kFaceFiles.size(); ++i) {
    const QString path = folder + "/" + kFaceFiles[i].file;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      *error = path + ": " + file.errorString();
      return false;
    }
    QRawFont font(file.readAll(), kDesignSize, QFont::PreferNoHinting);
    if (!font.isValid()) {
      *error = path + ": not a usable font";
      return false;
    }
    Faces()[static_cast<size_t>(kFaceFiles[i].face)] = font;
  }
  return true;
}

QPainterPath TextPath(Face face, double pixelSize, const QString& text, QPointF anchor, Align align,
                      double tracking) {
  const QRawFont& font = FontOf(face);
  const QList<quint32> glyphs = font.glyphIndexesForString(text);
  const QList<QPointF> advances = font.advancesForGlyphIndexes(
      glyphs, QRawFont::SeparateAdvances | QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
  // Glyphs and advances come at kDesignSize: for 16 pixels k is 0.0625, so an advance of 160
  // becomes 10.
  const double k = pixelSize / kDesignSize;
  QPainterPath path;
  double x = 0.0;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    path.addPath(QTransform::fromTranslate(x, 0).map(
        QTransform::fromScale(k, k).map(font.pathForGlyph(glyphs[i]))));
    // Tracking is left off after the last glyph, so x ends as the true width: three advances of 10
    // with tracking 2 give 34, and centring shifts by 17.
    x += advances[i].x() * k + (i + 1 < glyphs.size() ? tracking : 0.0);
  }
  double left = anchor.x();
  if (align == Align::Centre) left -= x / 2.0;
  if (align == Align::Right) left -= x;
  path.translate(left, anchor.y());
  return path;
}

void PaintPrinted(QPainter& p, const QPainterPath& text, QColor ink, QColor highlight,
                  double weight) {
  auto print = [&](const QPainterPath& path, QColor colour) {
    p.fillPath(path, colour);
    // A pen of width 0 would still draw a one-pixel line in Qt, so zero weight must stop here.
    if (weight <= 0.0) return;
    p.save();
    p.setPen(QPen(colour, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
  };
  // The highlight goes first so that the ink covers all but its lower edge.
  print(text.translated(0.0, 1.0), highlight);
  print(text, ink);
}

}  // namespace orvane::artwork
