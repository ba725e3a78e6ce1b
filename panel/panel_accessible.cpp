#include "panel/panel_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "core/scales.h"
#include "panel/knob_rules.h"
#include "panel/widgets.h"

namespace orvane {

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
