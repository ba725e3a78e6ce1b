#include "platform/qt_platform.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "core/texts.h"
#include "platform/launcher.h"
#include "platform/player.h"

namespace orvane {

QtPlatform::QtPlatform()
    : launcher_(std::make_unique<Launcher>()), player_(std::make_unique<Player>()) {}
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

namespace {

std::string RunDialog(QWidget* parent, QFileDialog::AcceptMode mode, const std::string& filter,
                      const std::string& defaultSuffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  dialog.setNameFilters(NameFiltersOf(filter));
  dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
  // Replacing an existing file is confirmed by Qt's own question (on by default; kept on).
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted) return "";
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return "";
  return QDir::toNativeSeparators(files.first()).toStdString();
}

}  // namespace

std::string QtPlatform::OpenDialog(const std::string& filter) {
  return RunDialog(parent_, QFileDialog::AcceptOpen, filter, "");
}

std::string QtPlatform::SaveDialog(const std::string& filter, const std::string& defaultSuffix) {
  return RunDialog(parent_, QFileDialog::AcceptSave, filter, defaultSuffix);
}

Status QtPlatform::PlaySound(const std::string& path) {
  const Player::Result played = player_->Play(path);
  if (!played.noOutput.empty()) return Fail(played.noOutput);
  return {};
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
