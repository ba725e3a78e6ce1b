/*
 * Asks the session bus to show a file and falls back to opening its folder. Show packs the
 * fallback into one closure, run either when there is no bus connection or when the call ends in
 * an error, a timeout included. Both paths start from the event loop, so unanswered never runs
 * inside Show itself.
 */
#include "platform/file_manager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "platform/launcher.h"

namespace orvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
// A file manager that is there answers at once; one that is started for the call (D-Bus
// activation) takes a few seconds.
constexpr int kAnswerMs = 10'000;
constexpr const char* kXdgOpen = "xdg-open";

}  // namespace

FileShower::FileShower(OpenFolder openFolder, QObject* parent)
    : QObject(parent), openFolder_(std::move(openFolder)) {
  if (openFolder_) return;
  openFolder_ = [this](const QString& folder, std::function<void(bool)> done) {
    const QString xdgOpen = QStandardPaths::findExecutable(QString::fromUtf8(kXdgOpen));
    if (xdgOpen.isEmpty()) {
      QMetaObject::invokeMethod(this, [done] { done(false); }, Qt::QueuedConnection);
      return;
    }
    // Kept as a member because destroying a Launcher drops the callbacks of runs still going, and
    // done would then never be called.
    if (!launcher_) launcher_ = std::make_unique<Launcher>();
    const Result<int> run = launcher_->Launch({xdgOpen.toStdString(), folder.toStdString()},
                                              [done](const RunEnd& end) { done(!end.failed()); });
    // A run that failed to start never reaches the callback above, so done is reported here
    // instead, once either way.
    if (!run.ok()) QMetaObject::invokeMethod(this, [done] { done(false); }, Qt::QueuedConnection);
  };
}

FileShower::~FileShower() = default;

void FileShower::Show(const QString& file, std::function<void()> unanswered) {
  const QString folder = QFileInfo(file).absolutePath();
  const auto openFolder = [this, folder, unanswered] {
    openFolder_(folder, [unanswered](bool opened) {
      if (!opened && unanswered) unanswered();
    });
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    QMetaObject::invokeMethod(this, openFolder, Qt::QueuedConnection);
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [openFolder](QDBusPendingCallWatcher* w) {
            // Deferred, since the watcher is still emitting this signal.
            w->deleteLater();
            if (QDBusPendingReply<>(*w).isError()) openFolder();
          });
}

}  // namespace orvane
