// The platform services on Qt and Linux.
#pragma once

#include <QObject>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "core/platform.h"

namespace orvane {

class Launcher;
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
  std::string OpenDialog(FileKind kind, const std::string& filter) override;
  std::string SaveDialog(FileKind kind, const std::string& filter,
                         const std::string& defaultSuffix) override;
  // The first Play loads the player module (platform/sound_module.h).
  Status PlaySound(const std::string& path, std::function<void()> ended) override;
  void StopSound() override;
  Result<int> Launch(const std::vector<std::string>& argv,
                     std::function<void(const RunEnd&)> onEnd) override;
  void StopRun(int run) override;
  std::string CurrentDirectory() override;
  std::string Setting(const std::string& key) override;
  void SetSetting(const std::string& key, const std::string& value) override;
  void EndProgram() override;

 private:
  std::string RunDialog(FileKind kind, bool save, const std::string& filter,
                        const std::string& defaultSuffix);

  QWidget* parent_ = nullptr;
  std::string settingsFile_;
  std::unique_ptr<Launcher> launcher_;
  // The player module's player, or why the module could not be loaded; none until the first
  // Play.
  std::optional<Result<std::unique_ptr<SoundOutput>>> player_;
};

// "desc|pattern|desc|pattern" to Qt's name filters "desc (pattern)"... Exposed for tests.
QStringList NameFiltersOf(const std::string& filter);

}  // namespace orvane
