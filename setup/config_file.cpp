/*
 * Finds, reads and stores the path of the engine, and carries out the setup dialog's actions on
 * it. LoadSetup fills the state first, taking the path from the configuration file or else from
 * the bundled engine; BrowseForEngine may then replace it, and ConfirmSetup checks it and writes
 * it back. The functions share only the SetupState passed to them, so configPath must be set by
 * LoadSetup before ConfirmSetup uses it.
 */
#include "setup/config_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/texts.h"
#include "files/paths.h"
#include "files/whole_file.h"

namespace orvane {

namespace {

// A regular file only: a named pipe or a device under the name (or where a link leads) is neither
// read (it could hold start-up for ever, or never end) nor replaced.
const files::ReadRules kReadRules = {.max_bytes = kConfigMaxBytes,
                                     .too_large = texts::kConfigTooLarge,
                                     .regular_only = true,
                                     .not_regular = texts::kConfigNotRegular};

}  // namespace

Result<std::string> ReadConfigFile(const std::string& path) {
  Result<std::string> text = files::ReadWholeFile(path, kReadRules);
  if (!text.ok()) return text;
  std::string line = std::move(text).value();
  // Without a line feed, find gives npos and min keeps the whole text as the line.
  line.resize(std::min(line.find('\n'), line.size()));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ConfigFileText(const std::string& engine) { return engine + "\r\n"; }

Status WriteConfigFile(const std::string& path, const std::string& engine) {
  return files::ReplaceWholeFile(path, ConfigFileText(engine), texts::kConfigTempName,
                                 files::ReplaceRegularRules{{}, texts::kConfigNotRegular});
}

#ifndef ORVANE_INSTALLED_ENGINE_FOLDER
// Relative to the program's folder; a build that installs the engine elsewhere defines the macro
// itself.
#define ORVANE_INSTALLED_ENGINE_FOLDER "../libexec/orvane"
#endif

std::string BundledEngine(const std::string& programDirectory) {
  return files::FileBesideProgram(programDirectory, ORVANE_INSTALLED_ENGINE_FOLDER,
                                  texts::kEngineFileName, X_OK);
}

DemoSounds FindDemoSounds(const std::string& programDirectory) {
  const std::string voice =
      files::FileBesideProgram(programDirectory, texts::kDemoFolder, texts::kDemoVoice, R_OK);
  if (voice.empty()) return {};
  const std::string folder = files::FolderOf(voice);
  // The second sound is looked for only in the folder where the voice was found, so the pair never
  // comes from two places.
  const std::string synth = files::JoinPath(folder, texts::kDemoSynth);
  if (access(synth.c_str(), R_OK) != 0) return {};
  return {folder, voice, synth};
}

bool IsEngineLocated(const std::string& enginePath) {
  return !enginePath.empty() && enginePath != texts::kNoneEntered;
}

void LoadSetup(SetupState& s, const std::string& currentDirectory,
               const std::string& programDirectory) {
  s.configPath = files::JoinPath(currentDirectory, texts::kConfigFileName);
  s.bundledEngine = BundledEngine(programDirectory);
  // A failed read is not reported: it ends in the same fallback as an empty first line.
  const Result<std::string> line = ReadConfigFile(s.configPath);
  if (line.ok() && !line->empty()) {
    s.enginePath = *line;
    return;
  }
  // A first start (or a lost file): the engine beside the program, so that OK is all it takes.
  s.enginePath = s.bundledEngine.empty() ? texts::kNoneEntered : s.bundledEngine;
}

std::string BrowseForEngine(SetupState& s, Platform& platform, const std::string& shown) {
  const std::string chosen = platform.OpenDialog(FileKind::Engine, texts::kEngineFilter);
  // Cancelling gives an empty answer, and the text on show then becomes enginePath, even if that
  // is the "none entered" text, which ConfirmSetup refuses.
  const std::string text = chosen.empty() ? shown : chosen;
  s.enginePath = text;
  return text;
}

bool ConfirmSetup(const SetupState& s, Platform& platform, const std::function<void()>& openPanel) {
  if (!IsEngineLocated(s.enginePath)) {
    platform.MessageBox(texts::kMustLocateEngine);
    return false;
  }
  // The panel opens before the file is written, so a failed write costs only the remembered path:
  // it is reported, and the result is still true.
  if (openPanel) openPanel();
  const Status written = WriteConfigFile(s.configPath, s.enginePath);
  if (!written.ok()) {
    platform.MessageBox(texts::kConfigNotWritten + files::ShownPath(s.configPath) + ": " + written.reason());
  }
  return true;
}

}  // namespace orvane
