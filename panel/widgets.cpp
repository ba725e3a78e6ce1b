#include "panel/widgets.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>

#include "panel/knob_rules.h"

namespace orvane {

namespace {

// The text fields' green on black (&H00008000&).
const QColor kFieldText(0, 128, 0);
const QColor kBlack(0, 0, 0);

// The text fields' font, built into the program. "Small Fonts" of the classic panel has no
// counterpart on Linux; DejaVu Sans Condensed is drawn for the screen and stays legible at 9
// pixels, and is narrow enough for long paths.
constexpr const char* kFontFiles[] = {":/fonts/DejaVuSansCondensed.ttf",
                                      ":/fonts/DejaVuSansCondensed-Bold.ttf"};
constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr int kPathFontPixels = 9;
constexpr int kDisplayFontPixels = 14;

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

qreal SurfaceRatio(const QPainter& painter) {
  return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

}  // namespace

PanelArt::PanelArt() { family_ = FieldFontFamily(); }

const QPixmap& PanelArt::Picture(std::string_view art, qreal dpr) const {
  // Decoded on first use, only at the resolution a surface asks for: the panel is built at
  // start-up, behind the setup dialog, and must not hold that dialog up.
  const int scale = ArtScale(dpr);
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

QFont PanelArt::PathFont() const { return FieldFont(family_, kPathFontPixels, false); }

QFont PanelArt::DisplayFont() const { return FieldFont(family_, kDisplayFontPixels, true); }

void DrawArt(QPainter& painter, const PanelArt& art, std::string_view picture, const QRect& target,
             const QRect& source) {
  const qreal dpr = SurfaceRatio(painter);
  const QPixmap& pixmap = art.Picture(picture, dpr);
  if (pixmap.isNull()) return;
  const int s = PanelArt::ArtScale(dpr);
  painter.drawPixmap(
      QRectF(target), pixmap,
      QRectF(source.x() * s, source.y() * s, source.width() * s, source.height() * s));
}

// Buttons.

PanelButton::PanelButton(const layout::Control& control, const PanelArt& art, QWidget* parent)
    : QWidget(parent), control_(control), art_(art) {
  setObjectName(QString::fromUtf8(control.name.data(), control.name.size()));
  setGeometry(control.rect.x, control.rect.y, control.rect.w, control.rect.h);
}

void PanelButton::SetLit(bool lit) {
  if (lit_ == lit) return;
  lit_ = lit;
  update();
}

void PanelButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBlack);
  const QRect target(0, 0, control_.rect.w, control_.rect.h);
  if (control_.kind == layout::Kind::SpriteButton) {
    const auto& sheet = layout::SpriteNamed(control_.art);
    // Normal frame at x 0, lit frame next to it; the copy is clipped to the button.
    const QRect frame((lit_ ? 1 : 0) * sheet.frameWidth, 0, sheet.frameWidth, sheet.height);
    DrawArt(painter, art_, sheet.art, QRect(0, 0, frame.width(), frame.height()), frame);
  } else {
    DrawArt(painter, art_, control_.art, target, target);
  }
}

void PanelButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = true;
}

void PanelButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(e->position().toPoint())) emit clicked();
}

// Knobs.

KnobWidget::KnobWidget(const layout::Control& control, int n, const PanelState& state,
                       const PanelArt& art, QWidget* parent)
    : QWidget(parent), n_(n), state_(state), art_(art) {
  setObjectName(QString::fromUtf8(control.name.data(), control.name.size()));
  setGeometry(control.rect.x, control.rect.y, control.rect.w, control.rect.h);
}

void KnobWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBlack);
  const auto& strip = layout::KnobStrip();
  const QRect frame(KnobFrameX(KnobFace(state_, n_)), 0, strip.frameWidth, strip.height);
  DrawArt(painter, art_, strip.art, QRect(0, 0, frame.width(), frame.height()), frame);
}

void KnobWidget::mousePressEvent(QMouseEvent* e) {
  // A second button while one is held is part of the same press.
  if (e->buttons() != e->button()) return;
  held_ = true;
  emit pressed(n_, static_cast<float>(e->position().y() * layout::kTwipsPerPixel));
}

void KnobWidget::mouseMoveEvent(QMouseEvent* e) {
  emit moved(n_, static_cast<float>(e->position().y() * layout::kTwipsPerPixel));
}

void KnobWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->buttons() != Qt::NoButton || !held_) return;
  held_ = false;
  emit released(n_);
  if (rect().contains(e->position().toPoint())) emit clicked(n_);
}

// Lamps.

LampWidget::LampWidget(const layout::Control& control, int n, const PanelState& state,
                       const PanelArt& art, QWidget* parent)
    : QWidget(parent), control_(control), n_(n), state_(state), art_(art) {
  setObjectName(QString::fromUtf8(control.name.data(), control.name.size()));
  setGeometry(control.rect.x, control.rect.y, control.rect.w, control.rect.h);
}

void LampWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBlack);
  const auto& sheet = layout::SpriteNamed(control_.art);
  // The lit frame is copied over the dark one, as a lamp lights: where a box is wider than the
  // lit copy (the Chunk Overlap lamp's), its last column keeps the dark frame's plain edge.
  for (bool lit : {false, true}) {
    if (lit && !LampLit(state_, n_)) break;
    const LampCopy copy = LampSource(n_, lit);
    DrawArt(painter, art_, sheet.art, QRect(0, 0, copy.width, sheet.height),
            QRect(copy.sourceX, 0, copy.width, sheet.height));
  }
}

// Text fields.

TextField::TextField(const layout::Control& control, const QFont& font, QWidget* parent)
    : QLineEdit(parent) {
  setObjectName(QString::fromUtf8(control.name.data(), control.name.size()));
  setGeometry(control.rect.x, control.rect.y, control.rect.w, control.rect.h);
  setReadOnly(true);
  setFrame(false);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  setFont(font);
  QPalette colours = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, kBlack);
    colours.setColor(group, QPalette::Window, kBlack);
    colours.setColor(group, QPalette::Text, kFieldText);
  }
  setPalette(colours);
  setAutoFillBackground(true);
}

void TextField::Show(const std::string& text, bool tooltip) {
  const QString shown = QString::fromStdString(text);
  if (this->text() != shown) setText(shown);
  // The cursor at the end scrolls a long text so that its end, the file name, is in view.
  setCursorPosition(static_cast<int>(shown.size()));
  if (tooltip) setToolTip(shown);
}

}  // namespace orvane
