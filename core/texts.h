// Every text the program shows or writes: messages, captions, filters, file names.
#pragma once

namespace orvane::texts {

// Title of every message box.
inline constexpr const char* kMessageTitle = "Orvane";

// Messages.
inline constexpr const char* kNoModulator = "No Modulator has been specified.";
inline constexpr const char* kNoCarrier = "No Carrier has been specified.";
inline constexpr const char* kNotRecorded = "The current settings have not been recorded.";
inline constexpr const char* kEngineNotStarted = "The engine could not be started: ";
inline constexpr const char* kEngineFailed = "The engine failed: ";
inline constexpr const char* kConfigNotWritten = "The configuration file could not be written: ";
inline constexpr const char* kPresetNotRead = "The preset file could not be read: ";
inline constexpr const char* kPresetNotWritten = "The preset file could not be written: ";

// File names.
#ifdef _WIN32
inline constexpr const char* kEngineFileName = "vocoder.exe";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr const char* kEngineFileName = "vocoder";
inline constexpr char kPathSeparator = '/';
#endif
inline constexpr const char* kPreviewFileName = "vocoder.tmp";
inline constexpr const char* kConfigFileName = "orvane.cfg";

// The engine path a fresh setup dialog shows: nothing located yet.
inline constexpr const char* kNoneEntered = "none entered";

// Dialog filters, "desc|pattern|desc|pattern".
inline constexpr const char* kWavOutFilter = "Windows PCM (*.wav)|*.wav";
inline constexpr const char* kSourceFilter = "Windows PCM (*.wav)|*.wav|All Files (*.*)|*.*";
inline constexpr const char* kPresetFilter = "Orvane Preset (*.ovp)|*.ovp";
// The panel's dialog object keeps this default extension for its save dialogs (Wav Out).
inline constexpr const char* kWavDefaultSuffix = "wav";

// Window captions.
inline constexpr const char* kPanelCaption = "Orvane";

}  // namespace orvane::texts
