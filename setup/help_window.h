// The help window with the read-me. OK hides it; closing it otherwise unloads it (the
// window deletes itself), and the next Help loads it again.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace orvane {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  QPlainTextEdit* readmeBox() const { return readmeBox_; }
  QPushButton* okButton() const { return okButton_; }

 protected:
  // Return and Escape do what OK does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPlainTextEdit* readmeBox_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

// The read-me as the program carries it (CR LF line ends).
QString ReadmeText();

}  // namespace orvane
