// Form1: the skinned control panel.
#pragma once

#include <QWidget>

#include "core/state.h"
#include "platform/platform.h"

namespace orvane {

class Form1 : public QWidget {
  Q_OBJECT
 public:
  // Created hidden; the start-up shows it after the setup dialog's OK.
  Form1(PanelState& state, const SetupState& setup, Platform& platform, QWidget* parent = nullptr);

 private:
  PanelState& state_;
  const SetupState& setup_;
  Platform& platform_;
};

}  // namespace orvane
