#include "panel/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "core/scales.h"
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

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;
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

// Buttons.

namespace {

// What every control of the panel shares: its name, place, and its texts for the tooltip and
// screen readers.
void SetUpControl(QWidget* w, const layout::Control& control, qreal size) {
  w->setObjectName(QString::fromUtf8(control.name.data(), control.name.size()));
  Place(w, control.rect, size);
  const texts::ControlText& t = control.text;
  w->setAccessibleName(QString::fromUtf8(t.name));
  if (*t.tip) {
    w->setToolTip(QString::fromUtf8(t.tip));
    w->setAccessibleDescription(QString::fromUtf8(t.tip));
  }
}

}  // namespace

PanelButton::PanelButton(const layout::Control& control, const PanelArt& art, const PanelView& view,
                         QWidget* parent)
    : QWidget(parent), control_(control), art_(art), view_(view) {
  SetUpControl(this, control, view.size);
  // Reached with Tab; a click presses it without taking the focus away.
  setFocusPolicy(Qt::TabFocus);
}

void PanelButton::SetLit(bool lit) {
  if (lit_ == lit) return;
  lit_ = lit;
  update();
}

void PanelButton::SetRunning(const QString& what) {
  if (running_ == what) return;
  running_ = what;
  QAccessibleEvent described(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&described);
  QAccessible::State busy;
  busy.busy = true;
  QAccessibleStateChangeEvent changed(this, busy);
  QAccessible::updateAccessibility(&changed);
}

void PanelButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintInLayoutPixels(painter, control_.rect, view_.size);
  const QRect target(0, 0, control_.rect.w, control_.rect.h);
  if (control_.kind == layout::Kind::SpriteButton) {
    const auto& sheet = layout::SpriteOf(control_.art);
    // Normal frame at x 0, lit frame next to it; the copy is clipped to the button.
    const QRect frame((lit_ ? 1 : 0) * sheet.frameWidth, 0, sheet.frameWidth, sheet.height);
    DrawArt(painter, art_, sheet.art, QRect(0, 0, frame.width(), frame.height()), frame);
  } else {
    DrawArt(painter, art_, control_.art, target, target);
  }
  if (hasFocus() && view_.focusShown) DrawFocusRing(painter, QRectF(target), false);
}

void PanelButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) pressed_ = true;
}

void PanelButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(e->position().toPoint())) emit clicked();
}

void PanelButton::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
      !(e->modifiers() & ~Qt::KeypadModifier)) {
    if (!e->isAutoRepeat()) emit clicked();
    return;
  }
  QWidget::keyPressEvent(e);  // the panel's own keys
}

// Knobs.

KnobWidget::KnobWidget(const layout::Control& control, int n, const PanelState& state,
                       const PanelArt& art, const PanelView& view, QWidget* parent)
    : QWidget(parent), control_(control), n_(n), state_(state), art_(art), view_(view) {
  SetUpControl(this, control, view.size);
  setAccessibleDescription(QString::fromUtf8(texts::kKnobHow));
  // Tab and a click give it the focus, for the arrow keys.
  setFocusPolicy(Qt::StrongFocus);
  // Every mouse button turns a knob: the right one opens no menu here.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void KnobWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintInLayoutPixels(painter, control_.rect, view_.size);
  const auto& strip = layout::KnobStrip();
  const QRect frame(KnobFrameX(KnobFace(state_, n_)), 0, strip.frameWidth, strip.height);
  DrawArt(painter, art_, strip.art, QRect(0, 0, frame.width(), frame.height()), frame);
  if (hasFocus() && view_.focusShown)
    DrawFocusRing(painter, QRectF(0, 0, control_.rect.w, control_.rect.h), true);
}

void KnobWidget::mousePressEvent(QMouseEvent* e) {
  // A second button while one is held is part of the same press.
  if (e->buttons() != e->button()) return;
  held_ = true;
  secondPress_ = false;
  pointerY_ = static_cast<float>(e->position().y() * layout::kTwipsPerPixel);
  offset_ = 0;
  emit pressed(n_, pointerY_);
}

void KnobWidget::mouseMoveEvent(QMouseEvent* e) {
  const float y = static_cast<float>(e->position().y() * layout::kTwipsPerPixel);
  if (held_) {
    const bool fine = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    offset_ = FineDragOffset(offset_, y - pointerY_, fine);
    pointerY_ = y;
  }
  emit moved(n_, y + offset_);
}

void KnobWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (e->buttons() != Qt::NoButton || !held_) return;
  held_ = false;
  const bool turned = state_.drag.what == KnobDrag(n_) && state_.drag.turned;
  emit released(n_);
  // A double-click that turned the knob with neither press was two quick drags, not a reset.
  const bool reset = secondPress_ && !turned && !lastTurned_;
  lastTurned_ = turned;
  if (reset)
    emit this->reset(n_);
  else if (rect().contains(e->position().toPoint()))
    emit clicked(n_);
}

void KnobWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  // The second press of a double-click: the window system has sent it as a press already, or
  // sends this in its place. It starts a drag like any press; its release decides.
  if (!held_) mousePressEvent(e);
  secondPress_ = held_ && e->button() == Qt::LeftButton && e->buttons() == Qt::LeftButton;
}

void KnobWidget::wheelEvent(QWheelEvent* e) {
  // Up (away from the user) turns clockwise; a wheel that moves in smaller parts than a notch
  // (a touchpad) turns a step for each notch's worth.
  const QPoint delta = e->angleDelta();
  wheel_ += delta.y() != 0 ? delta.y() : -delta.x();
  const int steps = wheel_ / kWheelNotch;
  wheel_ -= steps * kWheelNotch;
  if (steps != 0) emit stepped(n_, steps, false);
  e->accept();
}

void KnobWidget::keyPressEvent(QKeyEvent* e) {
  int steps = 0;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
      steps = 1;
      break;
    case Qt::Key_Down:
    case Qt::Key_Left:
      steps = -1;
      break;
    case Qt::Key_PageUp:
      steps = ScaleOf(n_).pageSteps;
      break;
    case Qt::Key_PageDown:
      steps = -ScaleOf(n_).pageSteps;
      break;
    default:
      QWidget::keyPressEvent(e);  // the panel's own keys
      return;
  }
  emit stepped(n_, steps, true);
}

// Lamps.

LampWidget::LampWidget(const layout::Control& control, int n, const PanelState& state,
                       const PanelArt& art, const PanelView& view, QWidget* parent)
    : QWidget(parent), control_(control), n_(n), state_(state), art_(art), view_(view) {
  SetUpControl(this, control, view.size);
}

bool LampWidget::Lit() const { return LampLit(state_, n_); }

void LampWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintInLayoutPixels(painter, control_.rect, view_.size);
  const auto& sheet = layout::SpriteOf(control_.art);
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

TextField::TextField(const layout::Control& control, QWidget* parent)
    : QLineEdit(parent), control_(control) {
  SetUpControl(this, control, 1);
  setReadOnly(true);
  setAcceptDrops(false);  // a file dropped on a path field goes to the panel
  setFrame(false);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);
  QPalette colours = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Base, kBlack);
    colours.setColor(group, QPalette::Window, kBlack);
    colours.setColor(group, QPalette::Text, kFieldText);
  }
  setPalette(colours);
  setAutoFillBackground(true);
}

void TextField::Show(const std::string& text, bool tooltip, const char* empty) {
  const QString shown = QString::fromStdString(text);
  if (this->text() != shown) setText(shown);
  // The cursor at the end scrolls a long text so that its end, the file name, is in view.
  setCursorPosition(static_cast<int>(shown.size()));
  if (tooltip) {
    const QString tip = shown.isEmpty() ? QString::fromUtf8(empty) : shown;
    setToolTip(tip);
    setAccessibleDescription(tip);
  }
}

bool TextField::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip || toolTip().isEmpty()) return QLineEdit::event(e);
  const auto* help = static_cast<QHelpEvent*>(e);
  // Escaped, so a path is never read as markup; kept on one line with its blanks as they are
  // (a tooltip breaks rich text at every slash otherwise).
  const QString shown = QStringLiteral("<p style=\"white-space:pre\">") +
                        toolTip().toHtmlEscaped() + QStringLiteral("</p>");
  QToolTip::showText(help->globalPos(), shown, this, rect());
  return true;
}

// Screen readers.

namespace {

// A knob is a dial whose value is its parameter's, between the values at the two ends of its
// travel, that a reader turns as the keys do; a button is a push button that Space, Return or
// the reader's own action presses, busy while what it started runs; a lamp is an image,
// checked while lit.
class PanelAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  PanelAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {
    if (role == QAccessible::Button) addControllingSignal(QStringLiteral("clicked()"));
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface && Knob())
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      if (const KnobWidget* knob = Knob())
        return QString::fromStdString(ValueText(KnobValue(knob->State(), knob->Number())));
    if (t == QAccessible::Description)
      if (const auto* button = qobject_cast<const PanelButton*>(widget());
          button && !button->Running().isEmpty())
        return button->Running();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const auto* button = qobject_cast<const PanelButton*>(widget()))
      s.busy = !button->Running().isEmpty();
    if (const auto* lamp = dynamic_cast<const LampWidget*>(widget())) {
      s.checkable = true;
      s.checked = lamp->Lit();
    }
    return s;
  }
  QStringList actionNames() const override {
    if (role() == QAccessible::Button) return {pressAction()};
    return QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction())
      if (auto* button = qobject_cast<PanelButton*>(widget())) emit button->clicked();
  }

  // The dial's value. A value a reader sets (its Increase and Decrease actions set the value a
  // step above or below) turns the knob as its arrow keys do, a step at a time, until it
  // reaches that value or passes it, or the knob its end: Chunk Length goes to its next value.
  QVariant currentValue() const override { return KnobValue(Knob()->State(), Knob()->Number()); }
  void setCurrentValue(const QVariant& wanted) override {
    auto* knob = qobject_cast<KnobWidget*>(widget());
    const double target = wanted.toDouble();
    const double start = currentValue().toDouble();
    if (!knob || target == start) return;
    const int dir = target > start ? 1 : -1;
    for (int i = 0; i <= kKnobTravel; ++i) {
      const double now = currentValue().toDouble();
      if (dir > 0 ? now >= target : now <= target) break;
      const Int16 position = KnobPosition(knob->State(), knob->Number());
      emit knob->stepped(knob->Number(), dir, false);
      if (KnobPosition(knob->State(), knob->Number()) == position) break;  // at its end
    }
  }
  QVariant maximumValue() const override { return KnobValueAt(Knob()->Number(), kKnobTravel); }
  QVariant minimumValue() const override { return KnobValueAt(Knob()->Number(), 0); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  const KnobWidget* Knob() const { return qobject_cast<const KnobWidget*>(widget()); }
};

QAccessibleInterface* PanelAccessibleFor(const QString&, QObject* object) {
  if (qobject_cast<KnobWidget*>(object))
    return new PanelAccessible(static_cast<QWidget*>(object), QAccessible::Dial);
  if (qobject_cast<PanelButton*>(object))
    return new PanelAccessible(static_cast<QWidget*>(object), QAccessible::Button);
  if (dynamic_cast<LampWidget*>(object))
    return new PanelAccessible(static_cast<QWidget*>(object), QAccessible::Graphic);
  return nullptr;
}

}  // namespace

void InstallPanelAccessibility() {
  static const bool once = (QAccessible::installFactory(PanelAccessibleFor), true);
  (void)once;
}

}  // namespace orvane
