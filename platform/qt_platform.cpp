#include "platform/qt_platform.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QUrl>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/texts.h"
#include "files/paths.h"
#include "platform/file_manager.h"
#include "platform/launcher.h"
#include "platform/notifier.h"
#include "platform/sound_module.h"

#ifndef ORVANE_INSTALLED_PLAYER_FOLDER
#define ORVANE_INSTALLED_PLAYER_FOLDER "../libexec/orvane"
#endif

namespace orvane {

QtPlatform::QtPlatform(std::string settingsFile)
    : settingsFile_(std::move(settingsFile)), launcher_(std::make_unique<Launcher>()) {}
QtPlatform::~QtPlatform() = default;

void QtPlatform::MessageBox(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(texts::kMessageTitle),
                  QString::fromStdString(text), QMessageBox::Ok, parent_);
  // A message often holds a path or an engine's words: shown as they are, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QStringList NameFiltersOf(const std::string& filter) {
  QStringList out;
  const QStringList parts = QString::fromStdString(filter).split('|');
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i].trimmed();
    const QString pattern = parts[i + 1].trimmed();
    // The filter separates its patterns with ';', Qt with blanks.
    QStringList patterns = pattern.split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
#ifndef _WIN32
      // "*.*" means every file on Windows; Qt's "*.*" hides names without a dot.
      if (p == "*.*") p = "*";
#endif
    }
    // Qt takes the patterns from the parentheses at the end of the name: the description's own
    // copy of the pattern gives way to Qt's spelling of it.
    const QString own = "(" + pattern + ")";
    if (desc.endsWith(own)) desc = desc.chopped(own.size()).trimmed();
    const QString qtPatterns = "(" + patterns.join(' ') + ")";
    out << (desc.isEmpty() ? qtPatterns : desc + " " + qtPatterns);
  }
  return out;
}

QString FirstSuffixOf(const QString& nameFilter) {
  const qsizetype open = nameFilter.lastIndexOf('(');
  if (open < 0) return {};
  const QString first = nameFilter.mid(open + 1).split(QRegularExpression("[ );]"),
                                                      Qt::SkipEmptyParts).value(0);
  if (!first.startsWith(QStringLiteral("*.")) || first.size() < 3 ||
      first.indexOf('*', 2) >= 0 || first.contains('?'))
    return {};
  return first.mid(2);
}

namespace {

// Every extension of a Qt name filter's patterns: "AIFF (*.aiff *.aif)" gives aiff and aif.
QStringList SuffixesOf(const QString& nameFilter) {
  QStringList suffixes;
  const qsizetype open = nameFilter.lastIndexOf('(');
  if (open < 0) return suffixes;
  for (const QString& p :
       nameFilter.mid(open + 1).split(QRegularExpression("[ );]"), Qt::SkipEmptyParts))
    if (p.startsWith(QStringLiteral("*.")) && p.size() > 2 && p.indexOf('*', 2) < 0 &&
        !p.contains('?'))
      suffixes << p.mid(2);
  return suffixes;
}

}  // namespace

QString NameForKind(const QString& name, const QStringList& nameFilters, const QString& chosen) {
  const QString suffix = FirstSuffixOf(chosen);
  if (suffix.isEmpty()) return name;
  for (const QString& f : nameFilters) {
    if (f == chosen) continue;
    for (const QString& other : SuffixesOf(f))
      if (name.endsWith('.' + other, Qt::CaseInsensitive) && name.size() > other.size() + 1)
        return name.chopped(other.size()) + suffix;
  }
  return name;
}

std::string QtPlatform::RunDialog(const DialogAsk& ask) {
  const bool save = ask.save;
  QFileDialog dialog(parent_);
  if (!ask.title.empty()) dialog.setWindowTitle(QString::fromStdString(ask.title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(NameFiltersOf(ask.filter));
  dialog.setDefaultSuffix(QString::fromStdString(ask.defaultSuffix));
  // A save dialog offering several kinds (Wav Out's WAV, FLAC, Ogg Vorbis...) adds the chosen
  // kind's extension to a name typed without one, and gives it to a name that ends in another
  // kind's (the suggested "voice-vocoded.wav" becomes "voice-vocoded.flac").
  if (save && !ask.defaultSuffix.empty()) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
      const QString suffix = FirstSuffixOf(f);
      if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
      const QStringList typed = dialog.selectedFiles();
      if (typed.size() != 1) return;
      const QString name = QFileInfo(typed.first()).fileName();
      const QString renamed = NameForKind(name, dialog.nameFilters(), f);
      if (!name.isEmpty() && renamed != name) dialog.selectFile(renamed);
    });
  }
  // The folders of the program's own files (the demo sounds) beside the toolkit's places. Qt
  // keeps a dialog's places for the next (in its own settings), so they are taken out first.
  QList<QUrl> places = dialog.sidebarUrls();
  for (const std::string& folder : sidebar_)
    places.removeAll(QUrl::fromLocalFile(QString::fromStdString(folder)));
  if (ask.kind != FileKind::Engine) {
    for (const std::string& folder : sidebar_)
      if (QFileInfo(QString::fromStdString(folder)).isDir())
        places << QUrl::fromLocalFile(QString::fromStdString(folder));
  }
  dialog.setSidebarUrls(places);
  // Replacing an existing file is confirmed by Qt's own question (on by default; kept on).
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  // Where a file of this kind was last chosen, while that folder is still there; else the
  // current directory (never the folder of another kind, which Qt would offer).
  const std::string key = texts::kSettingFolders[static_cast<int>(ask.kind)];
  const QString folder = QString::fromStdString(Setting(key));
  dialog.setDirectory(!folder.isEmpty() && QFileInfo(folder).isDir() ? folder
                                                                     : QDir::currentPath());
  if (save && !ask.suggestedName.empty()) dialog.selectFile(QString::fromStdString(ask.suggestedName));
  if (dialog.exec() != QDialog::Accepted) return "";
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return "";
  SetSetting(key, QDir::toNativeSeparators(QFileInfo(files.first()).absolutePath()).toStdString());
  return QDir::toNativeSeparators(files.first()).toStdString();
}

std::string QtPlatform::OpenDialog(FileKind kind, const std::string& filter,
                                   const std::string& title) {
  return RunDialog({kind, false, filter, "", title, ""});
}

std::string QtPlatform::SaveDialog(FileKind kind, const std::string& filter,
                                   const std::string& defaultSuffix, const std::string& title,
                                   const std::string& suggestedName) {
  return RunDialog({kind, true, filter, defaultSuffix, title, suggestedName});
}

namespace {

// Loads the player module found beside the program (or in its installed folder), makes its
// player and finds its picture reader. The module stays loaded until the program ends: code of
// Qt's runs from it.
Result<std::unique_ptr<SoundOutput>> LoadPlayer(ReadSoundPictureEntry* reader) {
  const std::string module =
      files::FileBesideProgram(QCoreApplication::applicationDirPath().toStdString(),
                               ORVANE_INSTALLED_PLAYER_FOLDER, texts::kPlayerModuleName, R_OK);
  if (module.empty()) {
    return Fail(std::string(texts::kPlayerNotLoaded) + texts::kPlayerModuleName + ": " +
                files::SystemReason(ENOENT));
  }
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail(std::string(texts::kPlayerNotLoaded) + dlerror());
  const auto create = reinterpret_cast<CreateSoundOutput>(dlsym(handle, kCreateSoundOutputSymbol));
  if (!create) return Fail(std::string(texts::kPlayerNotLoaded) + dlerror());
  *reader = reinterpret_cast<ReadSoundPictureEntry>(dlsym(handle, kReadSoundPictureSymbol));
  if (!*reader) return Fail(std::string(texts::kPlayerNotLoaded) + dlerror());
  return std::unique_ptr<SoundOutput>(create());
}

}  // namespace

const Result<std::unique_ptr<SoundOutput>>& QtPlatform::Player() {
  if (!player_) player_.emplace(LoadPlayer(&readPicture_));  // tried once: a failure stays so
  return *player_;
}

SoundOutput* QtPlatform::PlayerIfLoaded() const {
  return player_ && player_->ok() ? player_->value().get() : nullptr;
}

Status QtPlatform::CheckSound(const std::string& path) {
  const Result<std::unique_ptr<SoundOutput>>& player = Player();
  if (!player.ok()) return player.status();
  return (*player)->Check(path);
}

Status QtPlatform::PlaySound(const std::string& path, SoundEnded ended) {
  return PlaySoundFrom(path, 0, std::move(ended));
}

Status QtPlatform::PlaySoundFrom(const std::string& path, double seconds, SoundEnded ended) {
  const Result<std::unique_ptr<SoundOutput>>& player = Player();
  if (!player.ok()) {
    // Like a sound that does not start: over before Play returns.
    if (ended) ended({});
    return player.status();
  }
  return (*player)->Play(path, seconds, std::move(ended));
}

// Nothing plays before the module is loaded.
void QtPlatform::StopSound() {
  if (SoundOutput* player = PlayerIfLoaded()) player->Stop();
}

Status QtPlatform::SwitchSound(const std::string& path) {
  SoundOutput* player = PlayerIfLoaded();
  if (!player || !player->Switch(path)) return Fail(texts::kSoundNotSwitched);
  return {};
}

void QtPlatform::LoopSound(bool loop) {
  if (SoundOutput* player = PlayerIfLoaded()) player->Loop(loop);
}

PlayingSound QtPlatform::SoundPlaying() {
  SoundOutput* player = PlayerIfLoaded();
  return player ? player->Now() : PlayingSound{};
}

std::function<SoundPicture(const std::string&, int)> QtPlatform::SoundReader() {
  if (const Result<std::unique_ptr<SoundOutput>>& player = Player(); !player.ok()) {
    return [why = player.reason()](const std::string&, int) {
      SoundPicture none;
      none.unreadable = why;
      return none;
    };
  }
  return [read = readPicture_](const std::string& path, int columns) {
    SoundPicture picture;
    read(path, columns, &picture);
    return picture;
  };
}

void QtPlatform::TellRenderDone(const std::string& summary, const std::string& body,
                                const std::string& path) {
  if (!notifier_)
    notifier_ = std::make_unique<Notifier>([this](const QString& file) { ShowFile(file.toStdString()); });
  notifier_->Notify(QString::fromStdString(summary), QString::fromStdString(body),
                    QString::fromStdString(path),
                    [this, path](const QString& s, const QString& b) {
                      if (panelNote_) panelNote_(s.toStdString(), b.toStdString(), path);
                    });
}

void QtPlatform::ShowFile(const std::string& path) {
  if (!fileShower_) fileShower_ = std::make_unique<FileShower>();
  fileShower_->Show(QString::fromStdString(path), [this, path] {
    MessageBox(texts::kFileNotShown + files::ShownPath(files::LastPart(path)) + texts::kFileIsIn +
               files::ShownPath(files::FolderOf(path)) + ".");
  });
}

namespace {

// The settings file is small; one that is larger is not the program's.
constexpr off_t kSettingsMaxBytes = 64 * 1024;

// The user's settings file: `file`, or $XDG_CONFIG_HOME/orvane/orvane.conf (the file Qt's own
// user settings of that name would use, without the organisation-wide and system-wide files
// Qt would read besides). Only a regular file of at most kSettingsMaxBytes, or none yet, is
// read and written: a named pipe would hold the program at the open, a link to /dev/zero would
// fill its memory. Anything else is left alone: no settings (nullptr).
std::unique_ptr<QSettings> OpenSettings(const std::string& file) {
  const QString path =
      !file.empty() ? QString::fromStdString(file)
                    : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/") + QString::fromUtf8(texts::kSettingsOrganisation) +
                          QStringLiteral("/") + QString::fromUtf8(texts::kSettingsApplication) +
                          QStringLiteral(".conf");
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) == 0 &&
      (!S_ISREG(st.st_mode) || st.st_size > kSettingsMaxBytes))
    return nullptr;
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

// A value is bytes (a file name need not be UTF-8: "caf\xe9.ovp"). Kept as text where it is
// UTF-8, as it always was; else as a byte string (@ByteArray(...) in the file), which gives every
// byte back.
std::string QtPlatform::Setting(const std::string& key) {
  const auto settings = OpenSettings(settingsFile_);
  if (!settings) return "";
  const QVariant value = settings->value(QString::fromStdString(key));
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
  return value.toString().toStdString();
}

void QtPlatform::SetSetting(const std::string& key, const std::string& value) {
  // Written through at once: the program ends without tearing anything down.
  const auto settings = OpenSettings(settingsFile_);
  if (!settings) return;
  const QByteArray bytes = QByteArray::fromStdString(value);
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() == bytes) {
    settings->setValue(QString::fromStdString(key), text);
  } else {
    settings->setValue(QString::fromStdString(key), bytes);
  }
  settings->sync();
}

Result<int> QtPlatform::Launch(const std::vector<std::string>& argv,
                               std::function<void(const RunEnd&)> onEnd) {
  return launcher_->Launch(argv, std::move(onEnd));
}

void QtPlatform::StopRun(int run) { launcher_->Stop(run); }

std::string QtPlatform::CurrentDirectory() {
  return QDir::toNativeSeparators(QDir::currentPath()).toStdString();
}

void QtPlatform::EndProgram() {
  // At once: no window gets another event, no destructor runs (engines keep running). What the
  // program wrote to its standard streams still goes out.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace orvane
