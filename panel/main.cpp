// Orvane: start-up.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/state.h"
#include "core/texts.h"
#include "panel/form1.h"
#include "platform/qt_platform.h"
#include "setup/form2.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

int main(int argc, char* argv[]) {
  // --help and --version answer before the application object is made: it needs a display.
  if (argc > 1) {
    const std::string_view first = argv[1];
    if (first == "--help") {
      std::fputs(orvane::texts::kProgramHelp, stdout);
      return 0;
    }
    if (first == "--version") {
      std::printf("%s%s\n", orvane::texts::kProgramVersion, ORVANE_VERSION);
      return 0;
    }
  }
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
