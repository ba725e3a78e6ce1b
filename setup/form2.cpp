/*
 * Runs the setup window: it loads the engine path into the shared SetupState, shows it, and passes
 * Browse and OK on to the Form2_ functions, which work on that state. Open must come before any
 * button is used, as it loads the state and shows the window. done_ links OK to closeEvent and
 * decides whether a close ends the program.
 */
#include "setup/form2.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "setup/config_file.h"
#include "setup/dialog_widgets.h"

namespace orvane {

// The state and the platform are kept as references, so both must outlive the dialog.
Form2::Form2(SetupState& setup, Platform& platform, std::function<void()> showPanel,
             QWidget* parent)
    : QWidget(parent), setup_(setup), platform_(platform), showPanel_(std::move(showPanel)) {
  SetUpDialogWindow(this, setup_layout::kForm2);
  const QHash<QString, QWidget*> c = BuildControls(this, setup_layout::kForm2Controls);
  SetFocusOrder(c, setup_layout::kForm2FocusOrder);
  // The casts are unchecked: each name must stand in the layout table with the matching kind of
  // control.
  enginePathBox_ = static_cast<QLineEdit*>(c.value("Text1"));
  okButton_ = static_cast<QPushButton*>(c.value("Command1"));
  exitButton_ = static_cast<QPushButton*>(c.value("Command2"));
  helpButton_ = static_cast<QPushButton*>(c.value("Command3"));
  browseButton_ = static_cast<QPushButton*>(c.value("Command4"));

  connect(okButton_, &QPushButton::clicked, this, &Form2::OkClicked);
  connect(exitButton_, &QPushButton::clicked, this, &Form2::ExitClicked);
  connect(helpButton_, &QPushButton::clicked, this, &Form2::HelpClicked);
  connect(browseButton_, &QPushButton::clicked, this, &Form2::BrowseClicked);
}

// The help window is made without a parent, so Qt does not delete it with the dialog. The QPointer
// is null if that window has already gone, and deleting null does nothing.
Form2::~Form2() { delete form3_.data(); }

void Form2::Open(const std::string& currentDirectory, const std::string& programDirectory) {
  Form2_Load(setup_, currentDirectory, programDirectory);
  ShowPath(setup_.VOC);
  show();
  activateWindow();
  okButton_->setFocus();
}

void Form2::closeEvent(QCloseEvent* event) {
  // The dialog's unload ends the program, unless OK has already put it away.
  event->accept();
  if (!done_) platform_.EndProgram();
}

void Form2::OkClicked() {
  // done_ is set only inside the callback, so until that runs a close still ends the program.
  Form2_OK(setup_, platform_, [this] {
    done_ = true;
    hide();
    if (showPanel_) showPanel_();
  });
}

void Form2::ExitClicked() { platform_.EndProgram(); }

void Form2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Form2::HelpClicked() { ShowHelp(); }

void Form2::ShowHelp() {
  if (!form3_) form3_ = new Form3();
  form3_->show();
  form3_->raise();
  form3_->activateWindow();
}

void Form2::BrowseClicked() {
  const std::string shown = enginePathBox_->text().toStdString();
  ShowPath(Form2_Browse(setup_, platform_, shown));
}

void Form2::ShowPath(const std::string& path) {
  enginePathBox_->setText(QString::fromStdString(path));
  enginePathBox_->setCursorPosition(0);  // a long path shows from its start
}

}  // namespace orvane
