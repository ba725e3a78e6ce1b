// The Qt message box and file dialogs, driven as a user would: the test waits for the modal
// window to come up, looks at it and answers it.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "core/texts.h"
#include "platform/qt_platform.h"

namespace orvane {
namespace {

// Calls act(w) once, as soon as a modal window of type W other than `besides` is up.
template <class W>
void WhenShown(std::function<void(W*)> act, QWidget* besides = nullptr) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act, besides] {
    W* w = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!w || w == besides || !w->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(w);
  });
  poll->start(10);
}

// Chooses `name` in the file dialog as if typed into its name field, then presses its button.
// Typed straight into the field: QFileDialog::selectFile leaves the field alone once it has the
// focus, which it gets at some moment after the dialog comes up. While the dialog is still the
// window in front with an empty name field, the name is typed again; after two seconds in front
// it is cancelled, so a fault fails the test instead of hanging it.
void Choose(QFileDialog* d, const QString& name) {
  auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  auto* retry = new QTimer(d);
  auto tries = std::make_shared<int>(0);
  QObject::connect(retry, &QTimer::timeout, d, [d, edit, name, retry, tries] {
    if (QApplication::activeModalWidget() != d) return;  // a question of the dialog is up
    if (++*tries > 40) {
      retry->stop();
      d->reject();
      return;
    }
    if (edit->text().isEmpty()) {
      edit->setText(name);
      QMetaObject::invokeMethod(d, "accept");
    }
  });
  retry->start(50);
  edit->setText(name);
  QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
}

TEST(NameFilters, FromTheBarSeparatedFilter) {
  const std::pair<std::string, QStringList> rows[] = {
      {texts::kWavOutFilter,
       {"WAV (*.wav)", "FLAC (*.flac)", "Ogg Vorbis (*.ogg)", "Opus (*.opus)",
        "AIFF (*.aiff *.aif)"}},
      {"Sound files|*.wav;*.flac|Windows PCM (*.wav)|*.wav|All Files (*.*)|*.*",
       {"Sound files (*.wav *.flac)", "Windows PCM (*.wav)", "All Files (*)"}},
      {texts::kPresetFilter, {"Orvane Preset (*.ovp)"}},
      {texts::kPresetLoadFilter, {"Orvane Preset (*.ovp)", "All Files (*)"}},
      {"Sounds|*.wav", {"Sounds (*.wav)"}},
      {"Sounds (*.wav;*.aif)|*.wav;*.aif", {"Sounds (*.wav *.aif)"}},
  };
  for (const auto& [filter, names] : rows) EXPECT_EQ(NameFiltersOf(filter), names) << filter;
  // The Eject dialog's sound files first (every pattern of them), then WAV and every file.
  const QStringList sources = NameFiltersOf(texts::kSourceFilter);
  ASSERT_EQ(sources.size(), 3);
  EXPECT_TRUE(sources[0].startsWith("Sound files (*.wav *.flac *.ogg ")) << sources[0].toStdString();
  EXPECT_TRUE(sources[0].endsWith(" *.sph)")) << sources[0].toStdString();
  EXPECT_EQ(sources.mid(1), QStringList({"WAV (*.wav)", "All Files (*)"}));
}

TEST(MessageBox, ExclamationOneOkAndTheProgramsTitle) {
  QtPlatform platform;
  bool seen = false;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    seen = true;
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), "Orvane");
    EXPECT_EQ(box->text(), "No Carrier has been specified.");
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->buttons().size(), 1);
    box->button(QMessageBox::Ok)->click();
  });
  platform.MessageBox(texts::kNoCarrier);  // returns when dismissed
  EXPECT_TRUE(seen);
}

// Paths and engine output that hold markup are shown character for character.
TEST(MessageBox, MarkupIsShownAsText) {
  const std::string rows[] = {
      std::string(texts::kEngineFailed) + "vocoder: /tmp/<b>loud</b>.wav: not a sound file",
      std::string(texts::kPresetNotRead) + "/home/u/<img src=\"/etc/logo.png\">.ovp: empty",
      "<html><body><h1>big</h1><a href='x'>link</a> &amp; &lt;</body></html>",
  };
  QtPlatform platform;
  for (const std::string& text : rows) {
    SCOPED_TRACE(text);
    bool seen = false;
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        format = label->textFormat();
        shown = label->text();
      }
      box->button(QMessageBox::Ok)->click();
    });
    platform.MessageBox(text);
    EXPECT_TRUE(seen);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown.toStdString(), text);
  }
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
  QString Path(const QString& name) const { return tmp_.filePath(name); }
  void Touch(const QString& name) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::string SettingsFile() const { return Path("settings.conf").toStdString(); }
  QTemporaryDir tmp_;
  QtPlatform platform_{SettingsFile()};
};

TEST_F(FileDialogTest, OpenReturnsTheFullPathOrNothing) {
  Touch("voice.wav");
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->nameFilters(), NameFiltersOf(texts::kSourceFilter));
    d->setDirectory(tmp_.path());
    Choose(d, "voice.wav");
  });
  EXPECT_EQ(platform_.OpenDialog(FileKind::Sound, texts::kSourceFilter),
            Path("voice.wav").toStdString());

  WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(platform_.OpenDialog(FileKind::Sound, texts::kSourceFilter), "");
}

TEST_F(FileDialogTest, SaveAddsTheDefaultSuffixOnlyWhereAsked) {
  struct Row {
    QString typed;
    std::string suffix;
    QString path;
  };
  const Row rows[] = {
      {"take", texts::kWavDefaultSuffix, "take.wav"},
      {"take.wav", texts::kWavDefaultSuffix, "take.wav"},
      {"take.aiff", texts::kWavDefaultSuffix, "take.aiff"},
      {"bright", "", "bright"},
      {"mypreset", texts::kPresetDefaultSuffix, "mypreset.ovp"},
      {"my.preset", texts::kPresetDefaultSuffix, "my.preset"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed.toStdString());
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
      d->setDirectory(tmp_.path());
      Choose(d, r.typed);
    });
    EXPECT_EQ(platform_.SaveDialog(FileKind::Render, texts::kWavOutFilter, r.suffix),
              Path(r.path).toStdString());
  }
}

// Wav Out's dialog: a name typed without an extension gets the chosen kind's (and Qt's question
// before replacing a file sees that name).
TEST_F(FileDialogTest, WavOutAddsTheChosenKindsSuffix) {
  struct Row {
    QString filter;  // "" for the first, WAV
    QString typed;
    QString path;
  };
  const Row rows[] = {
      {"", "take", "take.wav"},
      {"FLAC (*.flac)", "take", "take.flac"},
      {"Ogg Vorbis (*.ogg)", "take", "take.ogg"},
      {"Opus (*.opus)", "take", "take.opus"},
      {"AIFF (*.aiff *.aif)", "take", "take.aiff"},
      {"Ogg Vorbis (*.ogg)", "take.flac", "take.flac"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE((r.filter + " " + r.typed).toStdString());
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      d->setDirectory(tmp_.path());
      if (!r.filter.isEmpty()) {
        EXPECT_TRUE(d->nameFilters().contains(r.filter));
        // As the user's choice in the dialog's list of kinds.
        auto* kinds = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(kinds, nullptr);
        kinds->setCurrentIndex(kinds->findText(r.filter));
        emit kinds->activated(kinds->currentIndex());
        emit kinds->textActivated(kinds->currentText());
      }
      Choose(d, r.typed);
    });
    EXPECT_EQ(platform_.SaveDialog(FileKind::Render, texts::kWavOutFilter, texts::kWavDefaultSuffix),
              Path(r.path).toStdString());
  }
  EXPECT_EQ(FirstSuffixOf("All Files (*)"), "");
}

// A dialog is titled for what it does and a save dialog offers the name it is given; choosing
// another kind gives that name the kind's extension. The sidebar has the demo sounds' folder
// beside the toolkit's places (a folder that is not there is left out), but not in the engine's
// dialog.
TEST_F(FileDialogTest, TitledWithTheSuggestedNameAndTheDemoFolder) {
  ASSERT_TRUE(QDir(tmp_.path()).mkpath("demo"));
  platform_.SetSidebarFolders({Path("demo").toStdString(), Path("gone").toStdString()});
  QString title, offered, renamed;
  QList<QUrl> places;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    places = d->sidebarUrls();
    d->setDirectory(tmp_.path());
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    offered = edit->text();
    auto* kinds = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(kinds, nullptr);
    kinds->setCurrentIndex(kinds->findText("FLAC (*.flac)"));
    emit kinds->activated(kinds->currentIndex());
    emit kinds->textActivated(kinds->currentText());
    renamed = edit->text();
    Choose(d, renamed);
  });
  EXPECT_EQ(platform_.SaveDialog(FileKind::Render, texts::kWavOutFilter, texts::kWavDefaultSuffix,
                                 texts::kDialogRenderToFile, "voice-vocoded.wav"),
            Path("voice-vocoded.flac").toStdString());
  EXPECT_EQ(title, "Render to File");
  EXPECT_EQ(offered, "voice-vocoded.wav");
  EXPECT_EQ(renamed, "voice-vocoded.flac");
  EXPECT_TRUE(places.contains(QUrl::fromLocalFile(Path("demo"))));
  EXPECT_FALSE(places.contains(QUrl::fromLocalFile(Path("gone"))));
  EXPECT_GT(places.size(), 1);  // the toolkit's own places stay

  WhenShown<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    places = d->sidebarUrls();
    d->reject();
  });
  platform_.OpenDialog(FileKind::Engine, texts::kEngineFilter);
  EXPECT_NE(title, "Render to File");
  EXPECT_FALSE(places.contains(QUrl::fromLocalFile(Path("demo"))));

  // A name is given the chosen kind's extension only where it has another of the dialog's.
  const QStringList kinds = NameFiltersOf(texts::kWavOutFilter);
  struct Row {
    QString name, kind, expected;
  };
  const Row rows[] = {{"take.wav", "Ogg Vorbis (*.ogg)", "take.ogg"},
                      {"take.WAV", "FLAC (*.flac)", "take.flac"},
                      {"take.aif", "WAV (*.wav)", "take.wav"},
                      {"take.flac", "FLAC (*.flac)", "take.flac"},
                      {"take", "FLAC (*.flac)", "take"},
                      {"take.mp3", "FLAC (*.flac)", "take.mp3"},
                      {".wav", "FLAC (*.flac)", ".wav"}};
  for (const Row& r : rows)
    EXPECT_EQ(NameForKind(r.name, kinds, r.kind), r.expected) << r.name.toStdString();
}

// Qt asks before a file is replaced, also when the name it would replace got its suffix from
// the dialog.
TEST_F(FileDialogTest, SaveAsksBeforeReplacingAFile) {
  Touch("take.wav");
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "replace" : "keep");
    bool asked = false;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      d->setDirectory(tmp_.path());
      WhenShown<QMessageBox>(
          [&, d](QMessageBox* question) {
            asked = true;
            EXPECT_TRUE(question->text().contains("take.wav")) << question->text().toStdString();
            question->button(answer)->click();
            // Kept: the dialog stays open for another name; this user gives up.
            if (answer == QMessageBox::No) QTimer::singleShot(50, d, [d] { d->reject(); });
          },
          d);
      Choose(d, "take");
    });
    const std::string chosen =
        platform_.SaveDialog(FileKind::Render, texts::kWavOutFilter, texts::kWavDefaultSuffix);
    EXPECT_TRUE(asked);
    EXPECT_EQ(chosen, answer == QMessageBox::Yes ? Path("take.wav").toStdString() : "");
  }
}

// Each kind of file has its folder: a dialog opens where the last file of its kind was chosen,
// also after the program starts again, and never in another kind's folder.
TEST_F(FileDialogTest, EachKindOpensWhereItsLastFileWasChosen) {
  ASSERT_TRUE(QDir(tmp_.path()).mkpath("sounds") && QDir(tmp_.path()).mkpath("presets"));
  Touch("sounds/voice.wav");
  const QString sounds = Path("sounds");
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    d->setDirectory(sounds);
    Choose(d, "voice.wav");
  });
  ASSERT_EQ(platform_.OpenDialog(FileKind::Sound, texts::kSourceFilter),
            Path("sounds/voice.wav").toStdString());

  QtPlatform restarted(SettingsFile());
  for (Platform* p : {static_cast<Platform*>(&platform_), static_cast<Platform*>(&restarted)}) {
    QString opened;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
      opened = d->directory().absolutePath();
      d->reject();
    });
    p->OpenDialog(FileKind::Sound, texts::kSourceFilter);
    EXPECT_EQ(opened, sounds);
  }
  QString presetFolder;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    presetFolder = d->directory().absolutePath();
    d->setDirectory(Path("presets"));
    Choose(d, "bright");
  });
  EXPECT_EQ(restarted.SaveDialog(FileKind::Preset, texts::kPresetFilter, "ovp"),
            Path("presets/bright.ovp").toStdString());
  EXPECT_NE(presetFolder, sounds);
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    presetFolder = d->directory().absolutePath();
    d->reject();
  });
  platform_.OpenDialog(FileKind::Preset, texts::kPresetLoadFilter);
  EXPECT_EQ(presetFolder, Path("presets"));

  // A folder that has gone is not offered.
  ASSERT_TRUE(QDir(sounds).removeRecursively());
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    presetFolder = d->directory().absolutePath();
    d->reject();
  });
  platform_.OpenDialog(FileKind::Sound, texts::kSourceFilter);
  EXPECT_NE(presetFolder, sounds);
}

// The settings are the user's, in Qt's settings file under the XDG configuration folder, apart
// from the configuration file of the current directory.
TEST(Settings, KeptPerUserUnderTheXdgConfigurationFolder) {
  const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + "/orvane/orvane.conf";
  QFile::remove(file);
  {
    QtPlatform platform;
    EXPECT_EQ(platform.Setting(texts::kSettingPanelSize), "");
    platform.SetSetting(texts::kSettingPanelSize, "1.5");
  }
  EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
  EXPECT_EQ(QtPlatform().Setting(texts::kSettingPanelSize), "1.5");
}

// A settings file that is not a regular file of at most 64 KiB is neither read nor replaced:
// a named pipe would hold the program at the open (the panel would never open), a link to
// /dev/zero would fill its memory. The settings are then as if there were none.
// A settings file the user could not open for writing is read, and left as it was. As root, the
// user is nobody (root may write it), in a child process.
TEST(Settings, AWriteProtectedFileIsReadAndNotReplaced) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
  const std::string path = dir.filePath("orvane.conf").toStdString();
  const QByteArray earlier = "[panel]\nsize=2\n";
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
  }
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    QtPlatform platform(path);
    const bool read = platform.Setting(texts::kSettingPanelSize) == "2";
    platform.SetSetting(texts::kSettingPanelSize, "1.5");
    _exit(read ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the setting was not read";
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), earlier);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"orvane.conf"});
}

TEST(Settings, OnlyARegularFileOfItsBoundIsReadOrReplaced) {
  const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + "/orvane/orvane.conf";
  const std::string path = file.toStdString();
  const QByteArray large = "[panel]\nsize=2\n" + QByteArray(70 * 1024, '#') + "\n";
  struct Kind {
    const char* name;
    std::function<void()> make;
    std::function<bool()> leftAsItWas;
  };
  struct stat st {};
  const Kind kinds[] = {
      {"named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       [&] { return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode); }},
      {"link to /dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
       [&] { return QFileInfo(file).symLinkTarget() == QStringLiteral("/dev/zero"); }},
      {"folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); },
       [&] { return QFileInfo(file).isDir(); }},
      {"over 64 KiB",
       [&] {
         QFile f(file);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(large);
       },
       [&] {
         QFile f(file);
         return f.open(QIODevice::ReadOnly) && f.readAll() == large;
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    QFile::remove(file);
    QDir(file).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    k.make();
    QtPlatform platform;
    EXPECT_EQ(platform.Setting(texts::kSettingPanelSize), "");
    platform.SetSetting(texts::kSettingPanelSize, "1.5");
    EXPECT_EQ(platform.Setting(texts::kSettingPanelSize), "");
    EXPECT_TRUE(k.leftAsItWas());
  }
  QFile::remove(file);
  QDir(file).removeRecursively();
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // Never a real display, also when run by hand.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The user's own settings are never touched: they are looked for in a folder of this run.
  QTemporaryDir config;
  if (!config.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
