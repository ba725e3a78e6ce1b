// The platform services on Qt and Linux.
#pragma once

#include <QObject>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/platform.h"
#include "platform/sound_picture_reader.h"

namespace orvane {

class FileShower;
class Launcher;
class Notifier;
class SoundOutput;

class QtPlatform : public Platform {
 public:
  // The settings live in settingsFile, or, when it is "", in the user's settings file under the
  // XDG configuration folder ($XDG_CONFIG_HOME/orvane/orvane.conf).
  explicit QtPlatform(std::string settingsFile = "");
  ~QtPlatform() override;

  // The window that message boxes and dialogs are put over (may be null).
  void SetDialogParent(QWidget* parent) { parent_ = parent; }

  void MessageBox(const std::string& text) override;
  // The dialogs of every kind but the engine's have the sidebar's folders besides the
  // toolkit's own (SetSidebarFolders).
  std::string OpenDialog(FileKind kind, const std::string& filter,
                         const std::string& title = "") override;
  std::string SaveDialog(FileKind kind, const std::string& filter,
                         const std::string& defaultSuffix, const std::string& title = "",
                         const std::string& suggestedName = "") override;
  // Folders the file dialogs' sidebar offers (the demo sounds'); those that exist are shown.
  void SetSidebarFolders(std::vector<std::string> folders) { sidebar_ = std::move(folders); }
  // The first Play loads the player module (platform/sound_module.h).
  Status PlaySound(const std::string& path, SoundEnded ended) override;
  void StopSound() override;
  Status PlaySoundFrom(const std::string& path, double seconds, SoundEnded ended) override;
  Status SwitchSound(const std::string& path) override;
  void LoopSound(bool loop) override;
  PlayingSound SoundPlaying() override;
  // Loads the player module on its first call.
  std::function<SoundPicture(const std::string&, int)> SoundReader() override;
  // Through the desktop's notification service (platform/notifier.h); where none answers,
  // through the panel's note (SetPanelNote).
  void TellRenderDone(const std::string& summary, const std::string& body,
                      const std::string& path) override;
  // Where TellRenderDone's words go when no notification service takes them: a note on the
  // panel that does not wait for the user.
  using PanelNote = std::function<void(const std::string& summary, const std::string& body,
                                       const std::string& path)>;
  void SetPanelNote(PanelNote note) { panelNote_ = std::move(note); }
  // Through SetPanelNote's note.
  void ShowNote(const std::string& summary, const std::string& body,
                const std::string& path) override {
    if (panelNote_) panelNote_(summary, body, path);
  }
  // Through the file manager's interface on the session bus, else xdg-open on the folder
  // (platform/file_manager.h); where neither answers, by message. The notification's Open
  // Folder comes here too.
  void ShowFile(const std::string& path) override;
  Status CheckSound(const std::string& path) override;
  Result<int> Launch(const std::vector<std::string>& argv,
                     std::function<void(const RunEnd&)> onEnd) override;
  void StopRun(int run) override;
  std::string CurrentDirectory() override;
  std::string Setting(const std::string& key) override;
  void SetSetting(const std::string& key, const std::string& value) override;
  void EndProgram() override;

 private:
  struct DialogAsk {
    FileKind kind;
    bool save;
    std::string filter, defaultSuffix, title, suggestedName;
  };
  std::string RunDialog(const DialogAsk& ask);

  QWidget* parent_ = nullptr;
  std::string settingsFile_;
  std::vector<std::string> sidebar_;
  std::unique_ptr<Launcher> launcher_;
  // The player module's player, or why the module could not be loaded; none until the first
  // Play.
  std::optional<Result<std::unique_ptr<SoundOutput>>> player_;
  ReadSoundPictureEntry readPicture_ = nullptr;  // the module's, with its player
  std::unique_ptr<Notifier> notifier_;           // made for the first notification
  std::unique_ptr<FileShower> fileShower_;       // made for the first file shown
  PanelNote panelNote_;
  // The player, the module loaded on the first call; null while it is not loaded.
  const Result<std::unique_ptr<SoundOutput>>& Player();
  SoundOutput* PlayerIfLoaded() const;
};

// "desc|pattern|desc|pattern" to Qt's name filters "desc (pattern)"... Exposed for tests.
QStringList NameFiltersOf(const std::string& filter);
// The extension of a Qt name filter's first pattern: "Ogg Vorbis (*.ogg)" gives "ogg", "All Files
// (*)" nothing.
QString FirstSuffixOf(const QString& nameFilter);
// A save dialog's name after its kind was chosen: a name ending in another of the dialog's
// kinds' extensions takes the chosen kind's ("take.wav" to "take.flac"); any other stays.
QString NameForKind(const QString& name, const QStringList& nameFilters, const QString& chosen);

}  // namespace orvane
