// Tells the user that a render in the background is complete: through the desktop's
// notification service (org.freedesktop.Notifications on the session bus), with an action that
// shows the file in its folder; where no such service answers, through the `fallback` the caller
// gives (the panel shows the text itself), and also where the service has not answered within
// a second and a half. Never waits for the bus: the call goes out and its answer comes back on
// the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace orvane {

class Notifier : public QObject {
  Q_OBJECT
 public:
  // showFile shows a file in the file manager (by default its folder, through QDesktopServices).
  explicit Notifier(std::function<void(const QString& file)> showFile = {},
                    QObject* parent = nullptr);

  // Says `summary` and `body` about `file`; the notification's action shows the file.
  // fallback(summary, body) is called, on the event loop, when no notification service took it.
  void Notify(const QString& summary, const QString& body, const QString& file,
              std::function<void(const QString& summary, const QString& body)> fallback);

 private slots:
  void ActionInvoked(uint id, const QString& action);
  void NotificationClosed(uint id, uint reason);

 private:
  void Listen();
  std::function<void(const QString&)> showFile_;
  std::map<uint, QString> files_;  // by the service's number for each notification still up
  bool listening_ = false;
};

}  // namespace orvane
