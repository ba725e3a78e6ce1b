// The platform services on Qt and Linux.
#pragma once

#include <QObject>
#include <QWidget>
#include <memory>

#include "core/platform.h"

namespace orvane {

class Launcher;
class Player;

class QtPlatform : public Platform {
 public:
  QtPlatform();
  ~QtPlatform() override;

  // The window that message boxes and dialogs are put over (may be null).
  void SetDialogParent(QWidget* parent) { parent_ = parent; }

  void MessageBox(const std::string& text) override;
  std::string OpenDialog(const std::string& filter) override;
  std::string SaveDialog(const std::string& filter, const std::string& defaultSuffix) override;
  Status PlaySound(const std::string& path) override;
  Result<int> Launch(const std::vector<std::string>& argv,
                     std::function<void(const RunEnd&)> onEnd) override;
  void StopRun(int run) override;
  std::string CurrentDirectory() override;
  void EndProgram() override;

 private:
  QWidget* parent_ = nullptr;
  std::unique_ptr<Launcher> launcher_;
  std::unique_ptr<Player> player_;
};

// "desc|pattern|desc|pattern" to Qt's name filters "desc (pattern)"... Exposed for tests.
QStringList NameFiltersOf(const std::string& filter);

}  // namespace orvane
