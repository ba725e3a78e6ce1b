#include "platform/notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include "core/texts.h"

namespace orvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action every notification service offers as a click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");
const QString kOpenFolderAction = QStringLiteral("open-folder");
// How long the notification stays, in milliseconds (-1 would leave it to the service).
constexpr int kShownMs = 10'000;
// How long a service has to take a notification before the panel says it instead: a service
// that is there answers at once, and the user is waiting to hear that the render is done.
constexpr int kAnswerMs = 1'500;

}  // namespace

Notifier::Notifier(std::function<void(const QString&)> showFile, QObject* parent)
    : QObject(parent), showFile_(std::move(showFile)) {
  if (!showFile_)
    showFile_ = [](const QString& file) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    };
}

void Notifier::Listen() {
  if (listening_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  listening_ = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                           SLOT(ActionInvoked(uint, QString))) &&
               bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                           SLOT(NotificationClosed(uint, uint)));
}

void Notifier::Notify(const QString& summary, const QString& body, const QString& file,
                      std::function<void(const QString&, const QString&)> fallback) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    // No session bus at all: said on the panel, after this call, as an answer would be.
    QMetaObject::invokeMethod(
        this, [fallback, summary, body] { fallback(summary, body); }, Qt::QueuedConnection);
    return;
  }
  Listen();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QStringList actions{kDefaultAction, QString::fromUtf8(texts::kNotifyOpenFolder),
                            kOpenFolderAction, QString::fromUtf8(texts::kNotifyOpenFolder)};
  QVariantMap hints;
  hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
  hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf8(texts::kDesktopEntryName));
  call << QString::fromUtf8(texts::kPanelCaption) << uint(0)
       << QString::fromUtf8(texts::kDesktopEntryName) << summary << body << actions << hints
       << kShownMs;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, fallback, summary, body, file](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
              fallback(summary, body);
              return;
            }
            files_[reply.value()] = file;
          });
}

void Notifier::ActionInvoked(uint id, const QString& action) {
  const auto it = files_.find(id);
  if (it == files_.end()) return;  // another program's notification
  if (action == kDefaultAction || action == kOpenFolderAction) showFile_(it->second);
}

void Notifier::NotificationClosed(uint id, uint) { files_.erase(id); }

}  // namespace orvane
