// Builds the setup dialog's and the help window's controls from their layout tables.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QWidget>
#include <span>

#include "setup/setup_layout.h"

namespace orvane {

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
