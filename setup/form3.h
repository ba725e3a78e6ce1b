// Form3: the help window with the read-me. OK hides it; closing it otherwise unloads it (the
// window deletes itself), and the next Help loads it again.
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace orvane {

class Form3 : public QWidget {
  Q_OBJECT
 public:
  explicit Form3(QWidget* parent = nullptr);

  QPlainTextEdit* Text1() const { return text1_; }
  QPushButton* Command1() const { return command1_; }

 private:
  QPlainTextEdit* text1_ = nullptr;
  QPushButton* command1_ = nullptr;
};

// The read-me as the program carries it (CR LF line ends).
QString ReadmeText();

}  // namespace orvane
