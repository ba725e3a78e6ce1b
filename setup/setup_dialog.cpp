/*
 * Builds the setup dialog from the layout tables and turns its buttons into calls on the shared
 * setup state and the platform, both held by reference, so they must outlive the dialog. Open
 * loads the state before showing its engine path. After that, Browse passes the shown path out and
 * displays the one returned, while OK hands over to the panel through a callback.
 */
#include "setup/setup_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "setup/config_file.h"
#include "setup/dialog_widgets.h"

namespace orvane {

SetupDialog::SetupDialog(SetupState& setup, Platform& platform, std::function<void()> showPanel,
                         QWidget* parent)
    : QWidget(parent), setup_(setup), platform_(platform), showPanel_(std::move(showPanel)) {
  SetUpDialogWindow(this, setup_layout::kSetupDialog);
  const QHash<QString, QWidget*> c = BuildControls(this, setup_layout::kSetupDialogControls);
  SetFocusOrder(c, setup_layout::kSetupDialogFocusOrder);
  // The casts are unchecked: each name must be in the table with the matching kind, and an absent
  // one gives null.
  enginePathBox_ = static_cast<PathBox*>(c.value("enginePathBox"));
  okButton_ = static_cast<QPushButton*>(c.value("okButton"));
  exitButton_ = static_cast<QPushButton*>(c.value("exitButton"));
  helpButton_ = static_cast<QPushButton*>(c.value("helpButton"));
  browseButton_ = static_cast<QPushButton*>(c.value("browseButton"));

  connect(okButton_, &QPushButton::clicked, this, &SetupDialog::OkClicked);
  connect(exitButton_, &QPushButton::clicked, this, &SetupDialog::ExitClicked);
  connect(helpButton_, &QPushButton::clicked, this, &SetupDialog::HelpClicked);
  connect(browseButton_, &QPushButton::clicked, this, &SetupDialog::BrowseClicked);
}

// The help window has no parent to delete it; the pointer is null if it has already deleted
// itself.
SetupDialog::~SetupDialog() { delete helpWindow_.data(); }

void SetupDialog::Open(const std::string& currentDirectory, const std::string& programDirectory) {
  LoadSetup(setup_, currentDirectory, programDirectory);
  ShowPath(setup_.enginePath);
  show();
  activateWindow();
  okButton_->setFocus();
}

void SetupDialog::closeEvent(QCloseEvent* event) {
  // The dialog's unload ends the program, unless OK has already put it away.
  event->accept();
  if (!done_) platform_.EndProgram();
}

void SetupDialog::OkClicked() {
  ConfirmSetup(setup_, platform_, [this] {
    // Set before the panel is shown, so that a later close event no longer ends the program.
    done_ = true;
    hide();
    if (showPanel_) showPanel_();
  });
}

void SetupDialog::ExitClicked() { platform_.EndProgram(); }

void SetupDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SetupDialog::HelpClicked() { ShowHelp(); }

void SetupDialog::ShowHelp() {
  if (!helpWindow_) helpWindow_ = new HelpWindow();
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

void SetupDialog::BrowseClicked() {
  // The box shows text; the path it shows is kept as bytes (a name that is not UTF-8).
  const QString text = enginePathBox_->text();
  // Decoding loses bytes that are not UTF-8: FF becomes U+FFFD, which would encode back as EF BF
  // BD. While the text still matches shownPath_, the original bytes are used.
  const std::string shown =
      text == QString::fromStdString(shownPath_) ? shownPath_ : text.toStdString();
  ShowPath(BrowseForEngine(setup_, platform_, shown));
}

void SetupDialog::ShowPath(const std::string& path) {
  shownPath_ = path;
  enginePathBox_->ShowPath(QString::fromStdString(path));
}

}  // namespace orvane
