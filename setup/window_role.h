// What a screen reader is told a window is: a dialog (the setup dialog, the help window) or a
// window of its own (the panel). Qt tells a plain widget's window as a mere pane ("filler").
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace orvane {

inline constexpr const char* kAccessibleWindowRoleProperty = "orvaneAccessibleWindowRole";

inline QAccessibleInterface* AccessibleWindowFor(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kAccessibleWindowRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object),
                               static_cast<QAccessible::Role>(role.toInt()));
}

inline void SetAccessibleWindowRole(QWidget* window, bool dialog) {
  static const bool once = (QAccessible::installFactory(AccessibleWindowFor), true);
  (void)once;
  window->setProperty(kAccessibleWindowRoleProperty,
                      static_cast<int>(dialog ? QAccessible::Dialog : QAccessible::Window));
}

}  // namespace orvane
