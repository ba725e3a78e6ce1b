// The notification of a complete render, through a stand-in notification service on a private
// session bus of the test's own (dbus-daemon with a configuration in a scratch folder): the
// call's words and action, the action opening the folder, and the fallback where no service
// answers.
#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "core/texts.h"
#include "platform/file_manager.h"
#include "platform/qt_platform.h"

namespace orvane {

// What a desktop's notification service does, as far as the program sees it: takes Notify,
// answers with a number, and later says which action the user chose.
class StandInService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    QString app, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
  };
  std::vector<Call> calls;
  bool answers = true;  // false: takes every call and never answers it (a service frozen)

 public slots:
  uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout, const QDBusMessage& message) {
    calls.push_back({app, icon, summary, body, actions, hints, timeout});
    if (!answers) message.setDelayedReply(true);
    return static_cast<uint>(calls.size()) + 40;  // the service's own numbering
  }
};

namespace {

bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10'000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && !clock.hasExpired(timeoutMs))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// The private bus: started by main before anything touches the session bus.
QString gBusAddress;

class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(gBusAddress.isEmpty()) << "the private bus did not start";
    service_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(gBusAddress, QStringLiteral("stand-in")));
    ASSERT_TRUE(service_->isConnected());
    ASSERT_TRUE(service_->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                         &standIn_, QDBusConnection::ExportAllSlots));
  }
  void TearDown() override {
    service_->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    service_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
  }
  void Register() {
    ASSERT_TRUE(service_->registerService(QStringLiteral("org.freedesktop.Notifications")));
  }
  void Choose(uint id, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << action;
    ASSERT_TRUE(service_->send(signal));
  }

  StandInService standIn_;
  std::unique_ptr<QDBusConnection> service_;
  std::vector<QString> opened_;
  std::optional<QString> fellBack_;
  Notifier notifier_{[this](const QString& file) { opened_.push_back(file); }};
  std::function<void(const QString&, const QString&)> fallback_ =
      [this](const QString& summary, const QString& body) { fellBack_ = summary + "|" + body; };
};

TEST_F(NotifierTest, TheServiceIsToldAndItsActionOpensTheFolder) {
  Register();
  notifier_.Notify("out.wav is written", "0:04.2 long, in /r/renders", "/r/renders/out.wav",
                   fallback_);
  EXPECT_TRUE(standIn_.calls.empty());  // not waited for
  ASSERT_TRUE(RunUntil([&] { return !standIn_.calls.empty(); }));
  const StandInService::Call& call = standIn_.calls[0];
  EXPECT_EQ(call.app, texts::kPanelCaption);
  EXPECT_EQ(call.summary, "out.wav is written");
  EXPECT_EQ(call.body, "0:04.2 long, in /r/renders");
  EXPECT_EQ(call.icon, texts::kDesktopEntryName);
  ASSERT_EQ(call.actions.size(), 4);  // key, label, key, label
  EXPECT_TRUE(call.actions.contains("open-folder"));
  EXPECT_TRUE(call.actions.contains(texts::kNotifyOpenFolder));
  EXPECT_GT(call.timeout, 0);

  RunUntil([] { return false; }, 200);  // the answer (the number 41) arrives
  Choose(99, "open-folder");            // another program's notification
  RunUntil([] { return false; }, 200);
  EXPECT_TRUE(opened_.empty());
  Choose(41, "open-folder");
  ASSERT_TRUE(RunUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_[0], "/r/renders/out.wav");  // the file, to be shown selected
  EXPECT_FALSE(fellBack_);
}

TEST_F(NotifierTest, WithoutAServiceThePanelIsToldInstead) {
  notifier_.Notify("out.wav is written", "0:04.2 long, in /r", "/r/out.wav", fallback_);
  EXPECT_FALSE(fellBack_);  // on the event loop, never within the call
  ASSERT_TRUE(RunUntil([&] { return fellBack_.has_value(); }));
  EXPECT_EQ(*fellBack_, "out.wav is written|0:04.2 long, in /r");
  EXPECT_TRUE(standIn_.calls.empty());
}

// A service that takes the call and never answers it: the panel is told soon (the notifier waits
// 1.5 s; a D-Bus call's own default bound is 25 s, and a loaded machine is given some room).
TEST_F(NotifierTest, AServiceThatNeverAnswersIsNotWaitedForLong) {
  Register();
  standIn_.answers = false;
  QElapsedTimer clock;
  clock.start();
  notifier_.Notify("out.wav is written", "0:04.2 long, in /r", "/r/out.wav", fallback_);
  ASSERT_TRUE(RunUntil([&] { return fellBack_.has_value(); }, 30'000));
  EXPECT_LT(clock.elapsed(), 5'000);
  EXPECT_EQ(standIn_.calls.size(), 1u);
  EXPECT_EQ(*fellBack_, "out.wav is written|0:04.2 long, in /r");
}

// What a file manager does, as far as the program sees it: takes ShowItems.
class StandInFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  std::vector<QStringList> shown;
 public slots:
  void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

// Open Folder shows the file selected through the file manager's interface; where no file
// manager is on the bus, its folder is opened (xdg-open), and where that fails too the caller
// hears of it, to say where the file is.
TEST_F(NotifierTest, AFileIsShownSelectedElseItsFolderElseTheCallerIsTold) {
  StandInFileManager manager;
  ASSERT_TRUE(service_->registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
  std::vector<QString> folders;
  bool opens = true;
  FileShower shower([&](const QString& folder, std::function<void(bool)> done) {
    folders.push_back(folder);
    done(opens);
  });
  int unanswered = 0;
  const auto show = [&](const QString& file) { shower.Show(file, [&] { ++unanswered; }); };

  ASSERT_TRUE(service_->registerService(QStringLiteral("org.freedesktop.FileManager1")));
  show("/r/my renders/take #1.wav");
  ASSERT_TRUE(RunUntil([&] { return !manager.shown.empty(); }));
  EXPECT_EQ(manager.shown[0], QStringList{"file:///r/my%20renders/take%20%231.wav"});
  RunUntil([] { return false; }, 200);
  EXPECT_TRUE(folders.empty());
  EXPECT_EQ(unanswered, 0);

  service_->unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  show("/r/renders/take.wav");
  ASSERT_TRUE(RunUntil([&] { return !folders.empty(); }));
  EXPECT_EQ(folders[0], "/r/renders");
  EXPECT_EQ(unanswered, 0);
  opens = false;
  show("/r/renders/take.wav");
  ASSERT_TRUE(RunUntil([&] { return unanswered == 1; }));
  EXPECT_EQ(manager.shown.size(), 1u);
  service_->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// The folder is opened by xdg-open as found on the PATH: its exit status says whether it was;
// without one on the PATH, the caller hears of it.
TEST_F(NotifierTest, TheFolderIsOpenedByXdgOpen) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray path = qgetenv("PATH");
  const QString got = bin.filePath("got");
  const auto xdgOpen = [&](int status) {
    QFile script(bin.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                     .arg(got)
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  };
  qputenv("PATH", bin.path().toUtf8());
  FileShower shower;
  int unanswered = 0;
  bool done = false;
  const auto show = [&] {
    done = false;
    shower.Show("/r/renders/take.wav", [&] { ++unanswered; });
    QTimer::singleShot(3'000, [&] { done = true; });
  };
  show();  // none on the PATH
  ASSERT_TRUE(RunUntil([&] { return unanswered == 1; }));
  xdgOpen(0);
  show();
  RunUntil([&] { return done; });
  EXPECT_EQ(unanswered, 1);
  QFile said(got);
  ASSERT_TRUE(said.open(QIODevice::ReadOnly));
  EXPECT_EQ(said.readAll(), "/r/renders");
  xdgOpen(3);  // xdg-open found no program for folders
  show();
  ASSERT_TRUE(RunUntil([&] { return unanswered == 2; }));
  qputenv("PATH", path);
}

// The platform's TellRenderDone: with no service on the bus, its words go to the panel's note.
TEST_F(NotifierTest, ThePlatformTellsThePanelWhereNoServiceAnswers) {
  QTemporaryDir dir;
  QtPlatform platform(dir.filePath("settings.conf").toStdString());
  std::vector<std::string> notes;
  platform.SetPanelNote(
      [&](const std::string& summary, const std::string& body, const std::string& path) {
        notes.push_back(summary + "|" + body + "|" + path);
      });
  platform.TellRenderDone("take.wav is written", "0:04.2 long, in /r", "/r/take.wav");
  EXPECT_TRUE(notes.empty());  // never within the call
  ASSERT_TRUE(RunUntil([&] { return !notes.empty(); }));
  EXPECT_EQ(notes[0], "take.wav is written|0:04.2 long, in /r|/r/take.wav");
  // With the service there, the panel says nothing.
  Register();
  platform.TellRenderDone("b.wav is written", "0:01.0 long, in /r", "/r/b.wav");
  ASSERT_TRUE(RunUntil([&] { return !standIn_.calls.empty(); }));
  RunUntil([] { return false; }, 200);
  EXPECT_EQ(notes.size(), 1u);
}

}  // namespace
}  // namespace orvane

// A private session bus in a scratch folder: a configuration that lets the test's two
// connections own and call anything, listening on a socket there.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QTemporaryDir dir;
  const QString config = dir.filePath("bus.conf");
  {
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                "</busconfig>\n")
                .arg(dir.filePath("bus"))
                .toUtf8());
  }
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
  if (daemon.waitForStarted(10'000) && daemon.waitForReadyRead(10'000))
    orvane::gBusAddress = QString::fromUtf8(daemon.readLine()).trimmed();
  if (orvane::gBusAddress.isEmpty())
    std::fprintf(stderr, "dbus-daemon did not start: %s\n",
                 daemon.readAllStandardError().constData());
  qputenv("DBUS_SESSION_BUS_ADDRESS", orvane::gBusAddress.toUtf8());
  int status = 0;
  {
    QCoreApplication app(argc, argv);
    status = RUN_ALL_TESTS();
  }
  daemon.terminate();
  daemon.waitForFinished(5'000);
  return status;
}

#include "notifier_test.moc"
