// The configuration file orvane.cfg and the setup dialog's rules on its two fields enginePath and
// configPath. Plain C++: the dialog's widgets call these and show what they leave in the state.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/platform.h"
#include "core/state.h"
#include "files/status.h"

namespace orvane {

// A configuration file holding more is refused unread: its one line is a path.
inline constexpr std::size_t kConfigMaxBytes = std::size_t{64} << 10;

// Reads the first line of the file whole (blanks and commas included), without its line end
// (CR LF or LF). Fails for a missing or unreadable file, for anything but a regular file, and for
// a file larger than kConfigMaxBytes.
Result<std::string> ReadConfigFile(const std::string& path);

// The exact bytes the configuration file holds for an engine path: the path and one CR LF.
std::string ConfigFileText(const std::string& engine);

// Writes (creates or replaces) the configuration file: a new file beside it, renamed over it when
// complete, so a failed write leaves the old file as it was. Only a regular file is replaced.
Status WriteConfigFile(const std::string& path, const std::string& engine);

// The engine that comes with the program, when it is an executable file: the engine's file name
// beside the program (the build tree), else in the installed engine's folder reached from the
// program's folder (../libexec/orvane as installed under one prefix); else "".
std::string BundledEngine(const std::string& programDirectory);

// The demo sounds that come with the program, a voice and a synthesiser (texts::kDemoVoice and
// kDemoSynth), in their folder beside the program or reached from it (texts::kDemoFolder, as
// installed under one prefix and in a build folder): both readable, else none (empty paths).
struct DemoSounds {
  std::string folder;
  std::string voice;
  std::string synth;
};
DemoSounds FindDemoSounds(const std::string& programDirectory);

// Whether `enginePath` names an engine: neither empty nor the "none entered" of a fresh dialog.
bool IsEngineLocated(const std::string& enginePath);

// Load: configPath from the current directory, bundledEngine from the program's folder (as
// BundledEngine finds it), enginePath from the file's first line. A missing,
// unreadable or empty file leaves enginePath as the bundled engine beside the program, or "none
// entered" without one.
void LoadSetup(SetupState& s, const std::string& currentDirectory,
               const std::string& programDirectory);

// "...": asks for the engine with the open dialog. Returns the path box's new text (the answer,
// or the text it showed when nothing was chosen) and sets enginePath to it in either case.
std::string BrowseForEngine(SetupState& s, Platform& platform, const std::string& shown);

// OK: refuses with a message while no engine is located (returns false). Else calls openPanel
// (which hides the dialog and shows the panel), then writes the configuration file; a file that
// cannot be written is reported and the panel stays open.
bool ConfirmSetup(const SetupState& s, Platform& platform, const std::function<void()>& openPanel);

}  // namespace orvane
