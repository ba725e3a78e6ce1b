// Builds the setup dialog's and the help window's controls from their layout tables.
#pragma once

#include <QFont>
#include <QHash>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <span>

#include "setup/setup_layout.h"

namespace orvane {

// A read-only path box: the whole path is its text (and its tooltip); while it does not have the
// focus it shows the path elided in the middle, so that both the path's start and its file name
// show. With the focus (Tab) it shows the text as a line edit does, to be read through.
class PathBox : public QLineEdit {
 public:
  PathBox(const QString& text, QWidget* parent);
  // Shows `path` whole as the text and the tooltip.
  void ShowPath(const QString& path);
  // What the box shows without the focus: the path, elided in the middle to fit.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QRect TextRect() const;
};

// Makes the program's resources (":/text", ":/fonts") present; safe to call again.
void LoadAssets();

// The dialog font (loaded from the program's resources on first use), regular or bold.
QFont DialogFont(bool bold);

// Makes a fixed-size dialog window of the table's caption and client size, with a title bar and
// a close box but no minimise or maximise box, placed first where the table says.
void SetUpDialogWindow(QWidget* window, const setup_layout::Window& w);

// Creates every control of the table inside window (or its frame), named, placed and captioned
// as the table says, and returns them by name.
QHash<QString, QWidget*> BuildControls(QWidget* window,
                                       std::span<const setup_layout::Control> controls);

// Chains the focus order through the named controls.
void SetFocusOrder(const QHash<QString, QWidget*>& controls,
                   std::span<const std::string_view> order);

}  // namespace orvane
