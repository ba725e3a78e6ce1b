// Orvane: start-up.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/state.h"
#include "core/texts.h"
#include "panel/panel_window.h"
#include "platform/end_signals.h"
#include "platform/session_bus.h"
#include "platform/qt_platform.h"
#include "presets/presets.h"
#include "setup/config_file.h"
#include "setup/dialog_widgets.h"
#include "setup/setup_dialog.h"
#include "setup/start_up.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace {

// --help and --version answer before the application object is made: it needs a display. The
// exit status when the command line asked for one of them.
std::optional<int> AnswerHelpOrVersion(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help") {
    std::fputs(orvane::texts::kProgramHelp, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("%s%s\n", orvane::texts::kProgramVersion, ORVANE_VERSION);
    return 0;
  }
  return std::nullopt;
}

// Every window's text is in the dialogs' font family (built into the program), at the size the
// desktop asks for: the system's default font file is then not read at start-up (a QLineEdit
// lays its text out in the application's font before its own font is set).
void UseTheDialogFontFamily() {
  QFont font = QApplication::font();
  font.setFamily(orvane::DialogFont(false).family());
  QApplication::setFont(font);
}

// How long the session bus has to answer at start-up, in milliseconds: a bus that is there
// answers within a millisecond or two, a loaded machine's in far less than this.
constexpr int kSessionBusAnswerMs = 1'500;

void AvoidASilentSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (orvane::SessionBusAnswers(address ? address : "", runtime ? runtime : "",
                                kSessionBusAnswerMs)) {
    return;
  }
  std::fprintf(stderr, "%s%s\n", orvane::texts::kProgramError, orvane::texts::kProgramSilentBus);
  setenv("DBUS_SESSION_BUS_ADDRESS", orvane::kRefusingBusAddress, 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> answered = AnswerHelpOrVersion(argc, argv)) return *answered;
  // The command line is judged before Qt connects to the display: a wrong one gets the usage
  // and exit status 2 even where there is no display (Qt's own options are Qt's).
  const orvane::Result<orvane::StartArgs> parsed =
      orvane::ParseStartArgs(orvane::WithoutToolkitOptions(std::vector<std::string>(
          argv + (argc > 0 ? 1 : 0), argv + argc)));
  if (!parsed.ok()) {
    std::fprintf(stderr, "%s%s\n%s\n", orvane::texts::kProgramError, parsed.reason().c_str(),
                 orvane::texts::kProgramUsageHint);
    return 2;
  }
  const orvane::StartArgs& start = *parsed;
  // The skin is drawn from 1x and 2x artwork: round a fractional scale factor to a whole one
  // (1.25 to 1, 1.5 to 2) so the bitmaps are never resampled to blur. Must precede the
  // application object.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  // The font configuration (its files parsed, its caches read) loads on a thread of its own
  // while the application object connects to the display: the setup dialog's text, the first
  // thing drawn, then finds it ready instead of waiting for it.
  std::thread fontConfiguration([] { FcInit(); });
  // A session bus that takes connections and answers nothing would hold up the first window
  // (Qt's accessibility bridge waits on it) for minutes: asked first, a moment at most, and
  // where it is silent the program does without it.
  AvoidASilentSessionBus();
  QApplication app(argc, argv);
  fontConfiguration.join();
  UseTheDialogFontFamily();
  orvane::QtPlatform platform;
  orvane::PanelState state;
  orvane::SetupState setup;

  // 1. The panel starts hidden. 2. Its load step sets the defaults. Its window is built when the
  // setup dialog's OK first shows it: building its widgets and decoding its artwork would
  // otherwise hold up the setup dialog, the first thing the user sees.
  std::optional<orvane::PanelWindow> panelWindow;
  orvane::SetPanelDefaults(state);
  // A request to end that comes as a signal (a session's end, kill, Ctrl+C, the terminal closed)
  // ends the program as the close buttons do: the panel's stops its Record's render and leaves a
  // Wav Out's to finish.
  orvane::EndOnSignals([&] {
    if (panelWindow) {
      panelWindow->close();  // as the window manager's close
    } else {
      platform.EndProgram();
    }
  });
  // 3. The setup dialog is shown, reads the configuration file and takes the focus; its OK
  // shows the panel, with the preset of the command line loaded (reported as Preset Load
  // reports a file it refuses). The bundled engine is looked for from this program's folder.
  std::string preset = start.preset;
  orvane::SetupDialog setupDialog(setup, platform, [&] {
    if (!panelWindow) {
      panelWindow.emplace(state, setup, platform);
      panelWindow->SetHelp([&setupDialog] { setupDialog.ShowHelp(); });
      // A complete render that no desktop notification could tell of is told on the panel.
      platform.SetPanelNote([&](const std::string& summary, const std::string& body,
                                const std::string& path) {
        panelWindow->ShowNote(summary, body, path);
      });
    }
    panelWindow->show();
    platform.SetDialogParent(&*panelWindow);
    if (preset.empty()) return;
    // Once OK is done (the configuration file written): a refusal's message box waits for
    // the user.
    QTimer::singleShot(0, &*panelWindow, [&] {
      orvane::PresetLoadFile(state, platform, preset);
      preset.clear();
      panelWindow->Refresh();
    });
  });
  platform.SetDialogParent(&setupDialog);
  // The demo sounds' folder in the file dialogs' sidebar.
  if (const orvane::DemoSounds demo =
          orvane::FindDemoSounds(QCoreApplication::applicationDirPath().toStdString());
      !demo.folder.empty())
    platform.SetSidebarFolders({demo.folder});
  // The configuration file and the preview live in the current folder, or in the per-user one
  // for a start from the menu or from a folder that cannot be written.
  const std::string folder = orvane::FilesFolder(platform.CurrentDirectory(), start.fromMenu);
  setupDialog.Open(folder, QCoreApplication::applicationDirPath().toStdString());
  // 4. Last, the preview file's path: one that no other panel running at the same time uses.
  const orvane::PreviewClaim preview(folder);
  state.previewPath = preview.path();
  app.exec();
  // Every way out ends at once: no further events, and no teardown of the sound server's
  // connection while its thread still runs.
  platform.EndProgram();
  return 0;
}
