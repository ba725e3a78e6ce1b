#include "panel/widgets.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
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

// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

}  // namespace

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

void TextField::SetFittedFont(const QFont& font) {
  fitted_ = font;
  FitFont();
}

void TextField::FitFont() {
  if (!fitted_) return;
  // QLineEdit keeps a margin of 2 pixels either side of its text.
  const int room = width() - 4;
  QFont font = *fitted_;
  const int full = fitted_->pixelSize();
  for (int pixels = full; pixels > full / 2; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).horizontalAdvance(text()) <= room) break;
  }
  if (this->font() != font) setFont(font);
}

void TextField::Show(const std::string& text, bool tooltip, const char* empty) {
  const QString shown = QString::fromStdString(text);
  if (this->text() != shown) {
    setText(shown);
    FitFont();
  }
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

}  // namespace orvane
