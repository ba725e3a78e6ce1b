#include "panel/panel_art.h"

#include <QFontDatabase>
#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace orvane {

namespace {

// The text fields' font, built into the program. "Small Fonts" of the classic panel has no
// counterpart on Linux; DejaVu Sans Condensed is drawn for the screen and stays legible at 9
// pixels, and is narrow enough for long paths.
constexpr const char* kFontFiles[] = {":/fonts/DejaVuSansCondensed.ttf",
                                      ":/fonts/DejaVuSansCondensed-Bold.ttf"};
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr int kPathFontPixels = 9;
constexpr int kDisplayFontPixels = 14;

// The focus ring: the display's green, lit.
const QColor kFocusRing(96, 255, 128, 230);

QString ArtPath(std::string_view art, int scale) {
  QString path = QStringLiteral(":/panel/") + QString::fromUtf8(art.data(), art.size());
  if (scale == 2) path += QStringLiteral("@2x");
  return path + QStringLiteral(".png");
}

// The fonts are added to the application once, whatever the number of panels.
QString FieldFontFamily() {
  static const QString family = [] {
    QString found;
    for (const char* file : kFontFiles) {
      const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(file));
      if (id >= 0 && found.isEmpty()) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) found = families.first();
      }
    }
    return found.isEmpty() ? QString::fromUtf8(kFallbackFamily) : found;
  }();
  return family;
}

QPixmap Load(std::string_view art, int scale) {
  QPixmap pixmap(ArtPath(art, scale));
  // Addressed in its own pixels: the copies below say exactly which device pixels they take.
  pixmap.setDevicePixelRatio(1);
  return pixmap;
}

// Device pixels to a layout pixel: the surface's pixel ratio times the painter's own scale.
qreal SurfaceRatio(const QPainter& painter) {
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  return dpr * painter.transform().m11();
}

}  // namespace

PanelArt::PanelArt() { family_ = FieldFontFamily(); }

const QPixmap& PanelArt::Picture(std::string_view art, qreal ratio) const {
  // Decoded on first use, only at the resolution a surface asks for: the panel is built at
  // start-up, behind the setup dialog, and must not hold that dialog up.
  const int scale = ArtScale(ratio);
  auto& pictures = pictures_[scale - 1];
  auto it = pictures.find(art);
  if (it == pictures.end()) it = pictures.emplace(std::string(art), Load(art, scale)).first;
  return it->second;
}

namespace {

// Fully hinted: at these sizes the outlines snap to whole pixels, crisp and evenly spaced.
QFont FieldFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

}  // namespace

QFont PanelArt::PathFont(qreal size) const {
  return FieldFont(family_, static_cast<int>(std::lround(kPathFontPixels * size)), false);
}

QFont PanelArt::DisplayFont(qreal size) const {
  return FieldFont(family_, static_cast<int>(std::lround(kDisplayFontPixels * size)), true);
}

void DrawArt(QPainter& painter, const PanelArt& art, std::string_view picture, const QRect& target,
             const QRect& source) {
  const qreal ratio = SurfaceRatio(painter);
  const QPixmap& pixmap = art.Picture(picture, ratio);
  if (pixmap.isNull()) return;
  const int s = PanelArt::ArtScale(ratio);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, ratio != s);
  painter.drawPixmap(
      QRectF(target), pixmap,
      QRectF(source.x() * s, source.y() * s, source.width() * s, source.height() * s));
}

namespace {

int Scaled(int v, qreal size) { return static_cast<int>(std::lround(v * size)); }

}  // namespace

void Place(QWidget* widget, const layout::Rect& r, qreal size) {
  const int x = Scaled(r.x, size), y = Scaled(r.y, size);
  widget->setGeometry(x, y, Scaled(r.x + r.w, size) - x, Scaled(r.y + r.h, size) - y);
}

// Where the control's edges fall between device pixels (1.5x), its artwork ends inside its
// last device pixel: the panel's background, painted beneath every control, shows there.
void PaintInLayoutPixels(QPainter& painter, const layout::Rect& r, qreal size) {
  painter.translate(r.x * size - Scaled(r.x, size), r.y * size - Scaled(r.y, size));
  painter.scale(size, size);
}

void DrawFocusRing(QPainter& painter, const QRectF& bounds, bool round) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kFocusRing, 1.0));
  const QRectF ring = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
  if (round)
    painter.drawEllipse(ring);
  else
    painter.drawRoundedRect(ring, 2.5, 2.5);
  painter.restore();
}

}  // namespace orvane
