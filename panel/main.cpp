// Orvane: start-up.
#include <QApplication>
#include <optional>

#include "core/state.h"
#include "panel/form1.h"
#include "platform/qt_platform.h"
#include "setup/form2.h"

int main(int argc, char* argv[]) {
  // The skin is drawn from 1x and 2x artwork: round a fractional scale factor to a whole one
  // (1.25 to 1, 1.5 to 2) so the bitmaps are never resampled to blur. Must precede the
  // application object.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  QApplication app(argc, argv);
  orvane::QtPlatform platform;
  orvane::PanelState state;
  orvane::SetupState setup;

  // 1. The panel starts hidden. 2. Its load step sets the defaults. Its window is built when the
  // setup dialog's OK first shows it: building its widgets and decoding its artwork would
  // otherwise hold up the setup dialog, the first thing the user sees.
  std::optional<orvane::Form1> form1;
  orvane::Form1_Load(state);
  // 3. The setup dialog is shown, reads the configuration file and takes the focus; its OK
  // shows the panel. The bundled engine is looked for beside this program.
  orvane::Form2 form2(setup, platform, [&] {
    if (!form1) form1.emplace(state, setup, platform);
    form1->show();
    platform.SetDialogParent(&*form1);
  });
  platform.SetDialogParent(&form2);
  form2.Open(platform.CurrentDirectory(), QCoreApplication::applicationDirPath().toStdString());
  // 4. Last, the preview file's path, from the current directory at this moment.
  state.TempWav = orvane::MakeTempWav(platform.CurrentDirectory());
  app.exec();
  // Every way out ends at once: no further events, and no teardown of the sound server's
  // connection while its thread still runs.
  platform.EndProgram();
  return 0;
}
