// The setup dialog, the first window the user sees. It locates the engine (enginePath), keeps it
// in the configuration file (configPath), shows the read-me on Help, and opens the panel on OK.
// Closing it in any other way than by OK ends the program.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "core/platform.h"
#include "core/state.h"
#include "setup/dialog_widgets.h"
#include "setup/help_window.h"

class QLineEdit;
class QPushButton;

namespace orvane {

class SetupDialog : public QWidget {
  Q_OBJECT
 public:
  // showPanel makes the panel visible; OK calls it after hiding the dialog.
  SetupDialog(SetupState& setup, Platform& platform, std::function<void()> showPanel,
              QWidget* parent = nullptr);
  ~SetupDialog() override;

  // Load (configPath from the current directory, enginePath from the file or the bundled engine
  // beside the program), then shows the dialog with the focus on OK.
  void Open(const std::string& currentDirectory, const std::string& programDirectory);

  // The controls, named as the layout table says.
  PathBox* enginePathBox() const { return enginePathBox_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* exitButton() const { return exitButton_; }
  QPushButton* helpButton() const { return helpButton_; }
  QPushButton* browseButton() const { return browseButton_; }  // "..."
  // The help window while it is loaded, else null.
  HelpWindow* helpWindow() const { return helpWindow_; }

  // Shows the help window, loading it first if needed: the Help button, and F1 on the panel.
  void ShowHelp();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape does what closing the dialog does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OkClicked();
  void ExitClicked();
  void HelpClicked();
  void BrowseClicked();
  void ShowPath(const std::string& path);

  SetupState& setup_;
  Platform& platform_;
  std::function<void()> showPanel_;
  bool done_ = false;  // OK succeeded: the dialog is hidden for good
  std::string shownPath_;  // the path as bytes, which the box's text may not hold (not UTF-8)
  PathBox* enginePathBox_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* exitButton_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPointer<HelpWindow> helpWindow_;
};

}  // namespace orvane
