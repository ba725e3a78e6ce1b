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
// The reason of a failed run that wrote no error line.
inline constexpr const char* kEngineExitStatus = "exit status ";
inline constexpr const char* kEngineKilledBySignal = "killed by signal ";
inline constexpr const char* kConfigNotWritten = "The configuration file could not be written: ";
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
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr const char* kEngineFileName = "vocoder";
inline constexpr char kPathSeparator = '/';
#endif
inline constexpr const char* kPreviewFileName = "vocoder.tmp";
inline constexpr const char* kConfigFileName = "orvane.cfg";
// A preset being written goes to a new file of this name (XXXXXX: a unique part) beside the
// target, and is renamed over the target when complete.
inline constexpr const char* kPresetTempName = ".orvane-preset-XXXXXX";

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

// The setup dialog (Form2). Its engine texts name the platform's engine file (kEngineFileName).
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

// The help window (Form3).
inline constexpr const char* kHelpCaption = "Orvane: Readme.txt";

// The vocoder engine (engine/): its help, its notes and its reasons, as "vocoder: <what>: <why>".
inline constexpr const char* kEngineName = "vocoder";
inline constexpr const char* kEngineVersion = "vocoder (Orvane) ";
inline constexpr const char* kEngineHelp =
    "Usage: vocoder MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT\n"
    "       vocoder --help | --version\n"
    "\n"
    "An FFT channel vocoder: the spectrum of CARRIER is cut into bands, and each band is\n"
    "scaled so that its energy follows the energy of MODULATOR in the same band. The result\n"
    "is written to OUTPUT as a 16-bit PCM WAV file, whatever its name.\n"
    "\n"
    "Arguments:\n"
    "  MODULATOR      any sound file libsndfile reads (typically a voice); mixed to mono and\n"
    "                 converted to the carrier's sample rate; the output lasts as long as it\n"
    "  CARRIER        any sound file libsndfile reads (typically a synthesiser); the output has\n"
    "                 its sample rate and channels; a shorter carrier repeats from its start\n"
    "  CHUNK_LENGTH   samples in one analysis chunk, 16 to 65536\n"
    "  CHUNK_OVERLAP  samples shared by consecutive chunks, over which they cross-fade, 0 or\n"
    "                 more; limited to half the chunk length and raised to a sixteenth of it\n"
    "  BAND_COUNT     bands on a logarithmic frequency scale, 1 or more; at most one band per\n"
    "                 frequency bin of the chunk\n"
    "  OUTPUT         the WAV file to write; it is replaced only once the render is complete\n"
    "\n"
    "Exit status:\n"
    "  0  the output was written\n"
    "  1  the run failed (a file could not be read or written); OUTPUT is left as it was\n"
    "  2  bad command line\n";
inline constexpr const char* kEngineUsageHint =
    "usage: vocoder MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT (see --help)";
inline constexpr const char* kEngineArgCount = "expected 6 arguments, got ";
inline constexpr const char* kEngineUnknownOption = "unknown option";
inline constexpr const char* kEngineNotANumber = "not a whole number: ";
inline constexpr const char* kEngineChunkLengthRange = "must be from 16 to 65536, not ";
inline constexpr const char* kEngineOverlapNegative = "must be 0 or more, not ";
inline constexpr const char* kEngineBandCountRange = "must be 1 or more, not ";
inline constexpr const char* kEngineOverlapLimited = "limited to half the chunk length: ";
inline constexpr const char* kEngineOverlapRaised =
    "raised to the shortest crossfade, a sixteenth of the chunk length: ";
inline constexpr const char* kEngineBandsLimited = "limited to the chunk's frequency bins: ";
inline constexpr const char* kEngineChunkLengthArg = "CHUNK_LENGTH";
inline constexpr const char* kEngineOverlapArg = "CHUNK_OVERLAP";
inline constexpr const char* kEngineBandCountArg = "BAND_COUNT";
inline constexpr const char* kEngineIsDirectory = "Is a directory";
inline constexpr const char* kEngineNoFrames = "holds no audio frames";
inline constexpr const char* kEngineNoChannels = "holds no audio channels";
inline constexpr const char* kEngineBadRate = "has no usable sample rate";
inline constexpr const char* kEngineRatesApart = "sample rate too far from the carrier's to convert";
inline constexpr const char* kEngineReadFailed = "could not be read: ";
inline constexpr const char* kEngineWriteFailed = "could not be written: ";
inline constexpr const char* kEngineResampleFailed = "sample rate conversion failed: ";
inline constexpr const char* kEngineOutOfMemory = "out of memory";
inline constexpr const char* kEngineNoThread = "could not start a thread: ";
inline constexpr const char* kEngineProgress = "vocoder: rendering ";
// The temporary file beside the output, completed by six random characters.
inline constexpr const char* kEngineTempPrefix = ".vocoder-";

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
