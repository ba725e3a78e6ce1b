// Shows a file in the desktop's file manager, selected: through the freedesktop file manager
// interface on the session bus (org.freedesktop.FileManager1's ShowItems), else its folder
// through xdg-open. Where neither answers, the caller is told, so that it can say where the file
// is. Never waits: the bus's answer and xdg-open's end come back on the event loop.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace orvane {

class Launcher;

class FileShower : public QObject {
  Q_OBJECT
 public:
  // Opens a folder where no file manager takes the bus's call, and says (done, on the event
  // loop) whether it was opened; by default xdg-open, found on the PATH, run as a process of its
  // own (platform/launcher.h) whose exit status 0 says it was.
  using OpenFolder = std::function<void(const QString& folder, std::function<void(bool)> done)>;
  explicit FileShower(OpenFolder openFolder = {}, QObject* parent = nullptr);
  ~FileShower() override;

  // Shows `file` (a full path) selected, or its folder; unanswered() is called, on the event
  // loop, when neither could be shown.
  void Show(const QString& file, std::function<void()> unanswered);

 private:
  OpenFolder openFolder_;
  std::unique_ptr<Launcher> launcher_;  // for xdg-open, made on its first use
};

}  // namespace orvane
