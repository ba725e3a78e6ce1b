// Form2: the setup dialog, the first window the user sees. It locates the engine (VOC), keeps it
// in the configuration file (CFG), shows the read-me on Help, and opens the panel on OK. Closing
// it in any other way than by OK ends the program.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "core/platform.h"
#include "core/state.h"
#include "setup/form3.h"

class QLineEdit;
class QPushButton;

namespace orvane {

class Form2 : public QWidget {
  Q_OBJECT
 public:
  // showPanel makes the panel visible; OK calls it after hiding the dialog.
  Form2(SetupState& setup, Platform& platform, std::function<void()> showPanel,
        QWidget* parent = nullptr);
  ~Form2() override;

  // Load (CFG from the current directory, VOC from the file or the bundled engine beside the
  // program), then shows the dialog with the focus on OK.
  void Open(const std::string& currentDirectory, const std::string& programDirectory);

  // The controls, named on the form as the layout table says.
  QLineEdit* enginePathBox() const { return enginePathBox_; }  // Text1
  QPushButton* okButton() const { return okButton_; }          // Command1
  QPushButton* exitButton() const { return exitButton_; }      // Command2
  QPushButton* helpButton() const { return helpButton_; }      // Command3
  QPushButton* browseButton() const { return browseButton_; }  // Command4: "..."
  // The help window while it is loaded, else null.
  Form3* helpWindow() const { return form3_; }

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
  QLineEdit* enginePathBox_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* exitButton_ = nullptr;
  QPushButton* helpButton_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPointer<Form3> form3_;
};

}  // namespace orvane
