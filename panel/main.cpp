// Orvane: start-up.
#include <QApplication>

#include "core/state.h"
#include "panel/form1.h"
#include "platform/qt_platform.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  orvane::QtPlatform platform;
  orvane::PanelState state;
  orvane::SetupState setup;

  // 1. The panel is created hidden. 2. Its load step sets the defaults.
  orvane::Form1 form1(state, setup, platform);
  orvane::Form1_Load(state);
  // 3. The setup dialog is shown and reads the configuration file (to come with the dialog).
  // 4. Last, the preview file's path, from the current directory at this moment.
  state.TempWav = orvane::MakeTempWav(platform.CurrentDirectory());
  form1.show();
  return app.exec();
}
