/*
 * Shows the read-me from the program's resources in a read-only text box with an OK button. The
 * constructor builds the controls from the layout tables and fills the box through ReadmeText,
 * which can also be called without a window.
 */
#include "setup/help_window.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "setup/dialog_widgets.h"

namespace orvane {

QString ReadmeText() {
  // The resources must be registered before the file is opened, or its resource path would not be
  // found. A failed open gives an empty text.
  LoadAssets();
  QFile file(QString::fromUtf8(setup_layout::kReadmeResource.data(),
                               qsizetype(setup_layout::kReadmeResource.size())));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  SetUpDialogWindow(this, setup_layout::kHelpWindow);
  const QHash<QString, QWidget*> c = BuildControls(this, setup_layout::kHelpWindowControls);
  SetFocusOrder(c, setup_layout::kHelpWindowFocusOrder);
  readmeBox_ = static_cast<QPlainTextEdit*>(c.value("readmeBox"));
  okButton_ = static_cast<QPushButton*>(c.value("okButton"));

  QString text = ReadmeText();
  text.replace("\r\n", "\n");  // the text box breaks lines at LF
  readmeBox_->setPlainText(text);
  readmeBox_->setFocus();

  connect(okButton_, &QPushButton::clicked, this, &QWidget::hide);
}

void HelpWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Going through the button's click gives the keys and the mouse one path. Modifiers are not
      // tested, so Shift+Escape hides the window too.
      okButton_->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace orvane
