// Form2: the setup dialog, the first window the user sees. It locates the engine (VOC), keeps it
// in the configuration file (CFG), shows the read-me on Help, and opens the panel on OK. Closing
// it in any other way than by OK ends the program.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "core/state.h"
#include "platform/platform.h"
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

  QLineEdit* Text1() const { return text1_; }
  QPushButton* Command1() const { return command1_; }  // OK
  QPushButton* Command2() const { return command2_; }  // Exit
  QPushButton* Command3() const { return command3_; }  // Help
  QPushButton* Command4() const { return command4_; }  // "..."
  // The help window while it is loaded, else null.
  Form3* HelpWindow() const { return form3_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void ShowPath(const std::string& path);

  SetupState& setup_;
  Platform& platform_;
  std::function<void()> showPanel_;
  bool done_ = false;  // OK succeeded: the dialog is hidden for good
  QLineEdit* text1_ = nullptr;
  QPushButton* command1_ = nullptr;
  QPushButton* command2_ = nullptr;
  QPushButton* command3_ = nullptr;
  QPushButton* command4_ = nullptr;
  QPointer<Form3> form3_;
};

}  // namespace orvane
