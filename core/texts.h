// Every text the panel program shows or writes: messages, captions, filters, file names.
// (The engine, a program of its own, keeps its texts in engine/texts.h.)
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
// Marks the end of a reason cut short for the message.
inline constexpr const char* kCutMark = "\u2026";
// The reason of a failed run that wrote no error line.
inline constexpr const char* kEngineExitStatus = "exit status ";
inline constexpr const char* kEngineKilledBySignal = "killed by signal ";
// A failed run in the user's words (core/run_failure.h), for what the user can mend. {slot} is
// kRunModulator or kRunCarrier, {output} kRunPreview or kRunOutput, {file} the file's name
// without its folder, {folder} the output's folder.
inline constexpr const char* kRunModulator = "modulator";
inline constexpr const char* kRunCarrier = "carrier";
inline constexpr const char* kRunPreview = "preview";
// The panel's note under the engine's words for a source that ends before its header says.
inline constexpr const char* kRunCutShortBody = "The render used what the file holds.";
inline constexpr const char* kRunOutput = "output";
inline constexpr const char* kRunSourceMissing = "The {slot} {file} cannot be found.";
inline constexpr const char* kRunSourceClosed =
    "The {slot} {file} cannot be read: you have no permission to read it.";
inline constexpr const char* kRunSourceNoSound =
    "The {slot} {file} is not a sound file the engine can read.";
inline constexpr const char* kRunOutputNoSpace =
    "There is no space left on the disk for the {output} {file}.";
inline constexpr const char* kRunOutputNoFolder =
    "The {output} {file} cannot be written: its folder {folder} does not exist.";
inline constexpr const char* kRunOutputClosed =
    "The {output} {file} cannot be written: you have no permission to write it in the folder "
    "{folder}.";
inline constexpr const char* kRunOutputReadOnly =
    "The {output} {file} cannot be written: the folder {folder} is on a read-only disk.";
inline constexpr const char* kSoundNotPlayed = "The sound could not be played: ";
// Why (after kSoundNotPlayed): "the sound output cannot play 96000 Hz, 8 channels".
// Why a file cannot be played or be a source, after its name: "gone-voice.ogg cannot be found".
inline constexpr const char* kSoundFileMissing = " cannot be found";
inline constexpr const char* kSoundFileClosed = " may not be read (no permission)";
inline constexpr const char* kSoundFileNotRegular = " is not a regular file";
inline constexpr const char* kSoundFileNoSound = " is not a sound file Orvane can play";
// A file chosen or dropped for a slot that is no sound: the slot keeps its file.
inline constexpr const char* kSourceRefused = "The file was not taken as a source: ";
inline constexpr const char* kSoundNoOutput = "no sound output was found";
inline constexpr const char* kSoundFormatRefused = "the sound output cannot play ";
inline constexpr const char* kSoundFormatHz = " Hz, ";
inline constexpr const char* kSoundFormatChannels = " channels";
inline constexpr const char* kSoundOutputFailed = "the sound output could not be opened";
// A sound that stopped before its end, and why: "The sound stopped: vocoder.tmp was cut short
// while it played".
inline constexpr const char* kSoundStopped = "The sound stopped: ";
inline constexpr const char* kSoundFileCutShort = " was cut short while it played";
inline constexpr const char* kSoundFileChanged =
    " was replaced by a sound of another rate or channel count";
inline constexpr const char* kSoundOutputLost = "the sound output went away";
// Why a new render could not take over the sound playing (it is then played afresh).
inline constexpr const char* kSoundNotSwitched = "nothing plays, or the sound cannot take over";
// The player is a module beside the program (see platform/sound_module.h).
inline constexpr const char* kPlayerModuleName = "orvane-player.so";
inline constexpr const char* kPlayerNotLoaded = "the player could not be loaded: ";
inline constexpr const char* kConfigNotWritten = "The configuration file could not be written: ";
// Why the configuration file was not read or not written.
inline constexpr const char* kConfigTooLarge = "the file is larger than 64 KiB";
inline constexpr const char* kConfigNotRegular = "it is not a regular file";
inline constexpr const char* kPresetNotRead = "The preset file could not be read: ";
inline constexpr const char* kPresetNotWritten = "The preset file could not be written: ";

// Why a preset file was refused or not written (after kPresetNotRead / kPresetNotWritten):
// "line 3 (Chunk Length) holds no whole number", "the file has only 12 of its 13 lines".
inline constexpr const char* kPresetEmpty = "the file is empty";
inline constexpr const char* kPresetTooLarge = "the file is larger than 1 MiB";
inline constexpr const char* kPresetNotRegular = "it is not a regular file";
inline constexpr const char* kPresetShortBefore = "the file has only ";
inline constexpr const char* kPresetShortAfter = " of its 13 lines";
inline constexpr const char* kPresetLine = "line ";
inline constexpr const char* kPresetNumberEmpty = " is empty";
inline constexpr const char* kPresetNoNumber = " holds no whole number";
inline constexpr const char* kPresetOutOfRange = " holds a number outside -32768 to 32767";
inline constexpr const char* kPresetPathNul = " holds a NUL byte, which no path can";
inline constexpr const char* kPresetLineBreak =
    " holds a line break, which a preset line cannot keep";
// The items' names in those reasons, in file order.
inline constexpr const char* kPresetItems[13] = {
    "modulator path",  "carrier path", "Chunk Length", "Chunk Overlap",   "Band Count",
    "knob 1 face",     "knob 2 face",  "knob 3 face",  "knob 1 position", "knob 2 position",
    "knob 3 position", "lit lamp",     "display text"};

// File names.
#ifdef _WIN32
inline constexpr const char* kEngineFileName = "vocoder.exe";
#else
inline constexpr const char* kEngineFileName = "vocoder";
#endif
inline constexpr const char* kPreviewFileName = "vocoder.tmp";
// The preview of a second (third, ...) program running with the same folder: vocoder-2.tmp.
inline constexpr const char* kPreviewNumberedStem = "vocoder-";
inline constexpr const char* kPreviewNumberedSuffix = ".tmp";
// The preview of a program that found no lock to hold one by: vocoder-p<process>.tmp.
inline constexpr const char* kPreviewOwnMark = "p";
// The lock by which a program holds its preview, in $XDG_RUNTIME_DIR/orvane (or the per-user
// state folder): preview-<device>-<inode of the folder>-<n>.lock; beside the preview, the
// preview's name with a dot before it and .lock after it.
inline constexpr const char* kPreviewLockStem = "preview-";
inline constexpr const char* kPreviewLockSuffix = ".lock";
inline constexpr const char* kConfigFileName = "orvane.cfg";
// A preset being written goes to a new file of this name (XXXXXX: a unique part) beside the
// target, and is renamed over the target when complete.
inline constexpr const char* kPresetTempName = ".orvane-preset-XXXXXX";
// The same for the configuration file.
inline constexpr const char* kConfigTempName = ".orvane-cfg-XXXXXX";

// The engine path a fresh setup dialog shows: nothing located yet.
inline constexpr const char* kNoneEntered = "none entered";

// Dialog filters, "desc|pattern|desc|pattern".
// Wav Out: the formats the engine writes that a user asks for most; a name typed without an
// extension gets the chosen filter's first one.
inline constexpr const char* kWavOutFilter =
    "WAV (*.wav)|*.wav|FLAC (*.flac)|*.flac|Ogg Vorbis (*.ogg)|*.ogg|Opus (*.opus)|*.opus|"
    "AIFF (*.aiff;*.aif)|*.aiff;*.aif";
// Eject: first every kind of file the engine reads (libsndfile's formats, headerless RAW
// aside), then WAV alone and every file.
inline constexpr const char* kSourceFilter =
    "Sound files|*.wav;*.flac;*.ogg;*.oga;*.opus;*.mp3;*.mp2;*.m1a;*.aiff;*.aif;*.aifc;*.au;"
    "*.snd;*.caf;*.w64;*.rf64;*.voc;*.paf;*.iff;*.svx;*.8svx;*.sf;*.ircam;*.mat;*.pvf;*.htk;"
    "*.sds;*.avr;*.sd2;*.wve;*.mpc;*.xi;*.nist;*.sph|"
    "WAV (*.wav)|*.wav|All Files (*.*)|*.*";
inline constexpr const char* kPresetFilter = "Orvane Preset (*.ovp)|*.ovp";
// Preset Load also lists every file, for a preset kept under another name.
inline constexpr const char* kPresetLoadFilter = "Orvane Preset (*.ovp)|*.ovp|All Files (*.*)|*.*";
// Preset Store adds it to a name typed without an extension; a file dropped on the panel with
// it is loaded as a preset.
inline constexpr const char* kPresetDefaultSuffix = "ovp";
// The panel's dialog object keeps this default extension for its save dialogs (Wav Out).
inline constexpr const char* kWavDefaultSuffix = "wav";
// The panel's dialogs' titles: what each is for.
inline constexpr const char* kDialogChooseModulator = "Choose the Modulator";
inline constexpr const char* kDialogChooseCarrier = "Choose the Carrier";
inline constexpr const char* kDialogLoadPreset = "Load Preset";
inline constexpr const char* kDialogStorePreset = "Store Preset";
inline constexpr const char* kDialogRenderToFile = "Render to File";
// The names the save dialogs suggest, from the modulator's: "voice.ovp" for Store Preset,
// "voice-vocoded.wav" for Render to File.
inline constexpr const char* kRenderNameEnding = "-vocoded";

// The demo sounds that come with the program, a voice (the modulator) and a synthesiser (the
// carrier), in their folder reached from the program's (beside it in a build folder too).
inline constexpr const char* kDemoFolder = "../share/orvane";
inline constexpr const char* kDemoVoice = "voice.wav";
inline constexpr const char* kDemoSynth = "synth.wav";

// The per-user settings file (Qt's settings under the XDG configuration folder:
// $XDG_CONFIG_HOME/orvane/orvane.conf) and its keys. orvane.cfg is another file.
inline constexpr const char* kSettingsOrganisation = "orvane";
inline constexpr const char* kSettingsApplication = "orvane";
// The right-click menu's choices for the preview: "1" on, "0" off.
inline constexpr const char* kSettingFollowKnobs = "preview/follow-knobs";
inline constexpr const char* kSettingLoopPreview = "preview/loop";
inline constexpr const char* kSettingOn = "1";
inline constexpr const char* kSettingOff = "0";
inline constexpr const char* kSettingPanelSize = "panel/size";          // "1", "1.5" or "2"
inline constexpr const char* kSettingPanelPosition = "panel/position";  // "x,y", screen pixels
// The presets stored or loaded last, newest first, a full path a line (presets/presets.h).
inline constexpr const char* kSettingRecentPresets = "presets/recent";
// The folder each kind of file was last chosen in, by FileKind: Sound, Render, Preset, Engine.
inline constexpr const char* kSettingFolders[4] = {"folders/sound", "folders/render",
                                                   "folders/preset", "folders/engine"};

// The panel's right-click menu.
inline constexpr const char* kMenuSizes[3] = {"Size 1x", "Size 1.5x", "Size 2x"};
inline constexpr const char* kMenuFollowKnobs = "Follow the Knobs While Playing";
inline constexpr const char* kMenuLoopPreview = "Loop the Preview";
inline constexpr const char* kMenuSoundWindow = "Sound Window\tF2";
// Loads the demo voice and synthesiser into the slots.
inline constexpr const char* kMenuDemoSounds = "Load the Demo Sounds";
// The presets stored or loaded last, each loaded by its entry.
inline constexpr const char* kMenuRecentPresets = "Recent Presets";
inline constexpr const char* kMenuStopSound = "Stop the Sound\tEsc";
// Undo and Redo name what they would change: "Undo Band Count", "Redo Modulator", "Undo
// Sources" (both). A step that changed a knob and more at once is a preset's load.
inline constexpr const char* kMenuUndo = "Undo";
inline constexpr const char* kMenuRedo = "Redo";
inline constexpr const char* kUndoModulator = "Modulator";
inline constexpr const char* kUndoCarrier = "Carrier";
inline constexpr const char* kUndoSources = "Sources";
inline constexpr const char* kUndoPreset = "Preset Load";
inline constexpr const char* kMenuHelp = "Help\tF1";

// What each of the panel's controls is called, for tooltips and screen readers, and its tip. A
// knob's tooltip is its name, ": " and its value; a path field's is its path, or `tip` while the
// slot is empty. The panel's layout table gives each control its texts.
struct ControlText {
  const char* name;
  const char* tip;
};
inline constexpr ControlText kMinimiseText = {"Minimise", "Minimise the panel"};
inline constexpr ControlText kCloseText = {"Close", "End Orvane"};
inline constexpr ControlText kModulatorPathText = {
    "Modulator file", "No modulator yet: choose one with Eject or drop a sound file here"};
inline constexpr ControlText kModulatorEjectText = {"Modulator Eject",
                                                    "Choose the modulator's sound file"};
inline constexpr ControlText kModulatorPlayText = {"Play Modulator", "Listen to the modulator"};
inline constexpr ControlText kCarrierPathText = {
    "Carrier file", "No carrier yet: choose one with Eject or drop a sound file here"};
inline constexpr ControlText kCarrierEjectText = {"Carrier Eject",
                                                  "Choose the carrier's sound file"};
inline constexpr ControlText kCarrierPlayText = {"Play Carrier", "Listen to the carrier"};
inline constexpr ControlText kChunkLengthLampText = {"Chunk Length lamp",
                                                     "Lit: the display shows Chunk Length"};
inline constexpr ControlText kChunkOverlapLampText = {"Chunk Overlap lamp",
                                                      "Lit: the display shows Chunk Overlap"};
inline constexpr ControlText kBandCountLampText = {"Band Count lamp",
                                                   "Lit: the display shows Band Count"};
inline constexpr ControlText kChunkLengthKnobText = {"Chunk Length", ""};
inline constexpr ControlText kChunkOverlapKnobText = {"Chunk Overlap", ""};
inline constexpr ControlText kBandCountKnobText = {"Band Count", ""};
inline constexpr ControlText kRecordText = {
    "Record", "Render the current settings into the preview (lit while it renders)"};
inline constexpr ControlText kDisplayText = {"Display", "The value of the knob whose lamp is lit"};
inline constexpr ControlText kPlayText = {
    "Play", "Listen to the preview of the last Record (lit while it plays; Esc stops)"};
inline constexpr ControlText kPresetLoadText = {"Preset Load",
                                                "Load the panel's settings from a preset file"};
inline constexpr ControlText kPresetStoreText = {"Preset Store",
                                                 "Store the panel's settings in a preset file"};
inline constexpr ControlText kWavOutText = {
    "Wav Out", "Render the current settings into a WAV file of your choice (lit while it renders)"};
// What a key has going, for screen readers (its description meanwhile).
inline constexpr const char* kRecordRunningTold = "Rendering the current settings into the preview";
inline constexpr const char* kWavOutRunningTold = "Rendering the current settings into ";
inline constexpr const char* kPlayRunningTold = "Playing the preview";
inline constexpr const char* kPlayWaitingTold = "Waiting for the preview's render, then playing it";
// How a knob is turned, its description for screen readers.
inline constexpr const char* kKnobHow =
    "Drag up or down (Shift or Ctrl: finer), turn the wheel, or use the arrow keys and Page Up "
    "and Page Down; a double-click returns it to its start";

// Where the bundled engine renders with another Chunk Overlap than the knob's: the knob's
// tooltip says "Chunk Overlap: 300 (128 used at Chunk Length 256)", the display "→128".
inline constexpr const char* kOverlapUsedBefore = " (";
inline constexpr const char* kOverlapUsedAt = " used at Chunk Length ";
inline constexpr const char* kOverlapUsedAfter = ")";
inline constexpr const char* kDisplayUsedMark = "\u2192";

// The notification of a complete Wav Out render (the desktop's notification service, or the
// panel's own note where none runs): "vocoded.wav is written" over
// "1:02.5 long, in /home/me/renders".
inline constexpr const char* kRenderDoneAfter = " is written";
inline constexpr const char* kRenderDoneLong = " long, in ";
inline constexpr const char* kNotifyOpenFolder = "Open Folder";
// Open Folder where no file manager answered: "No file manager answered: take.wav is in
// /home/me/renders."
inline constexpr const char* kFileNotShown = "No file manager answered: ";
inline constexpr const char* kFileIsIn = " is in ";
// The desktop entry (orvane.desktop) and the icon the notification names.
inline constexpr const char* kDesktopEntryName = "orvane";

// A sound's facts in the sound window: "1:02.5, 44100 Hz, 2 channels".
inline constexpr const char* kFactsHz = " Hz, ";
inline constexpr const char* kFactsChannel = " channel";
inline constexpr const char* kFactsChannels = " channels";

// The sound window: its caption, its three sounds, what it says of a slot without a file or
// a file that is not sound, and its level meter ("-6.0 dB").
inline constexpr const char* kSoundWindowCaption = "Orvane: Sound";
inline constexpr const char* kSoundNames[3] = {"Modulator", "Carrier", "Preview"};
inline constexpr const char* kSoundNoFile = "no file";
inline constexpr const char* kSoundNotRecorded = "not recorded from the current settings";
inline constexpr const char* kSoundUnreadable = "not a sound: ";
inline constexpr const char* kSoundReading = "reading\u2026";
inline constexpr const char* kLevelCaption = "Level";
inline constexpr const char* kLevelDb = " dB";
inline constexpr const char* kLevelSilent = "-inf dB";
inline constexpr const char* kSoundWindowHint = "Click in the preview to play it from there";

// Window captions.
inline constexpr const char* kPanelCaption = "Orvane";

// The setup dialog. Its engine texts name the platform's engine file (kEngineFileName).
inline constexpr const char* kSetupCaption = "Orvane v1.1";
inline constexpr const char* kSetupHeading = "Graphical Front End for the Brellin Vocoder v1.1";
inline constexpr const char* kCreditsCaption = "Code and Graphics :";
inline constexpr const char* kCreditsName = "The Orvane developers";
inline constexpr const char* kCreditsAddress = "orvane.example.org";
#ifdef _WIN32
inline constexpr const char* kEngineLocationCaption = "\"vocoder.exe\" location :";
inline constexpr const char* kEngineFilter = "Brellin Vocoder (vocoder.exe)|vocoder.exe";
inline constexpr const char* kMustLocateEngine = "You must locate the file 'vocoder.exe'";
#else
inline constexpr const char* kEngineLocationCaption = "\"vocoder\" location :";
inline constexpr const char* kEngineFilter = "Brellin Vocoder (vocoder)|vocoder";
inline constexpr const char* kMustLocateEngine = "You must locate the file 'vocoder'";
#endif
inline constexpr const char* kBrowseButton = "...";
inline constexpr const char* kExitButton = "Exit";
inline constexpr const char* kHelpButton = "Help";
inline constexpr const char* kOkButton = "OK";

// The program's own command line: `orvane --help` and `--version` print these and end without
// opening a window (and so without a display).
inline constexpr const char* kProgramVersion = "orvane (Orvane) ";
inline constexpr const char* kProgramHelp =
    "Usage: orvane [--from-menu] [PRESET.ovp]\n"
    "  or:  orvane --help | --version\n"
    "\n"
    "A desktop vocoder with the face of a piece of studio hardware. Orvane starts with the\n"
    "setup dialog, which locates the engine (the bundled one on a first start); its OK opens\n"
    "the panel. Pick a modulator (a voice) and a carrier (a synthesiser), turn the knobs,\n"
    "press Record and then Play, or render to a file of your own through the WAV out socket.\n"
    "\n"
    "Options:\n"
    "  PRESET.ovp   a preset file to load when the panel opens, checked as Preset Load\n"
    "               checks it\n"
    "  --from-menu  keep orvane.cfg and vocoder.tmp in the per-user folder, whatever the\n"
    "               current folder (the desktop entry starts Orvane so)\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Files:\n"
    "  orvane.cfg   the engine's path, written by the setup dialog's OK\n"
    "  vocoder.tmp  the preview that Record renders and Play plays\n"
    "Started from a shell in a folder it can write, Orvane keeps both in that folder. Started\n"
    "from the menu (--from-menu), or in a folder it cannot write, it keeps them in the\n"
    "per-user folder $XDG_STATE_HOME/orvane (~/.local/state/orvane when XDG_STATE_HOME is\n"
    "not set).\n"
    "\n"
    "The engine is a program of its own, installed as orvane-vocoder; see orvane-vocoder(1).\n";

// What the command line may hold besides --help and --version, and why it was refused
// ("orvane: <why>" on standard error, then the usage hint; exit status 2).
inline constexpr const char* kFromMenuOption = "--from-menu";
inline constexpr const char* kProgramUnknownOption = "unknown option ";
inline constexpr const char* kProgramOnePreset = "more than one preset file named";
inline constexpr const char* kProgramError = "orvane: ";
// On standard error, after kProgramError, when the session bus takes connections but answers
// nothing: the program goes on without it.
inline constexpr const char* kProgramSilentBus =
    "the session bus (D-Bus) does not answer; going on without it: no screen reader, and a "
    "written Wav Out is told on the panel";
inline constexpr const char* kProgramUsageHint =
    "usage: orvane [--from-menu] [PRESET.ovp] (see orvane --help)";
// The per-user folder for orvane.cfg and vocoder.tmp, under the XDG state folder.
inline constexpr const char* kPerUserFolderName = "orvane";
// The file made and removed again to learn whether a folder can be written (XXXXXX: a unique part).
inline constexpr const char* kWriteProbeName = ".orvane-probe-XXXXXX";

// The help window.
inline constexpr const char* kHelpCaption = "Orvane: Readme.txt";

// Lettering painted into the panel's artwork (drawn by tools/artwork, shown by the background
// picture and the preset plates).
inline constexpr const char* kArtMaker = "ORVANE";
inline constexpr const char* kArtModel = "CHANNEL VOCODER";
inline constexpr const char* kArtModulator = "Modulator";
inline constexpr const char* kArtCarrier = "Carrier";
inline constexpr const char* kArtChunk = "Chunk";
inline constexpr const char* kArtLength = "Length";
inline constexpr const char* kArtOverlap = "Overlap";
inline constexpr const char* kArtBand = "Band";
inline constexpr const char* kArtCount = "Count";
inline constexpr const char* kArtPreset = "Preset";
inline constexpr const char* kArtLoad = "Load";
inline constexpr const char* kArtStore = "Store";
inline constexpr const char* kArtWav = "WAV";
inline constexpr const char* kArtOut = "out";

}  // namespace orvane::texts
