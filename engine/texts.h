// Every text the vocoder engine shows or writes: its help, its notes and its reasons, as
// "vocoder: <what>: <why>" (or, for a source it cannot take, a sentence about the file:
// "vocoder: gone.wav cannot be found"), each line beginning with the name the engine was started
// as (ProgramName, engine/file_error.h; this one until it is known), and the name of its
// temporary output file.
#pragma once

namespace orvane::engine::texts {

inline constexpr const char* kEngineName = "vocoder";
// The version line: the program's name as it was started (%s), then this and the version.
inline constexpr const char* kEngineVersion = "%s (Orvane) ";
// The help's first two lines name the program as it was started (installed, it is
// orvane-vocoder on the PATH), each %s standing for that name.
inline constexpr const char* kEngineHelpUsage =
    "Usage: %s MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT\n"
    "  or:  %s [OPTION]... MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT\n"
    "  or:  %s --help | --version\n";
inline constexpr const char* kEngineHelp =
    "\n"
    "An FFT channel vocoder: the spectrum of CARRIER is cut into bands, and each band is\n"
    "scaled so that its energy follows the energy of MODULATOR in the same band. The result\n"
    "is written to OUTPUT in the format its name asks for where libsndfile writes one (.flac,\n"
    ".ogg, .aiff, .au, .w64, .caf, .mp3, ...; 16-bit PCM where the format has it), and as a\n"
    "16-bit WAV for any other name (RF64 when it would pass 4 GiB).\n"
    "\n"
    "Arguments:\n"
    "  MODULATOR      any sound file libsndfile reads (typically a voice); mixed to mono and\n"
    "                 converted to the carrier's sample rate; the output lasts as long as it\n"
    "  CARRIER        any sound file libsndfile reads (typically a synthesiser); the output has\n"
    "                 its sample rate and channels; a shorter carrier repeats, its end\n"
    "                 cross-fading into its start\n"
    "  CHUNK_LENGTH   samples in one analysis chunk, 16 to 65536\n"
    "  CHUNK_OVERLAP  samples shared by consecutive chunks, over which they cross-fade, 0 or\n"
    "                 more; limited to half the chunk length and raised to a sixteenth of it\n"
    "                 or 64 samples, whichever is longer\n"
    "  BAND_COUNT     bands on a logarithmic frequency scale, 1 or more; at most one band per\n"
    "                 frequency bin of the chunk\n"
    "  OUTPUT         the file to write, replaced only once the render is complete; a link is\n"
    "                 followed (the format is the one the linked file's name asks for) and an\n"
    "                 earlier file keeps its permissions, owner and group; a FIFO, a device, a\n"
    "                 file the run could not open for writing and one of the sources are\n"
    "                 refused before the render, never replaced; a format whose header counts\n"
    "                 in 32 bits (.aiff, .au) is refused when the output would pass 4 GiB\n"
    "\n"
    "Options (before the six arguments; with six arguments alone, every one is a file or a\n"
    "number), each as --NAME VALUE or --NAME=VALUE, VALUE a decimal number:\n"
    "  --dry PERCENT          CARRIER's share of the output as it is, 0 to 100 (0); the rest\n"
    "                         is the vocoded sound\n"
    "  --output-gain DB       the output's gain after the level match, -60 to 24 (0)\n"
    "  --envelope-time MS     how long the bands take to follow MODULATOR, 0 to 5000 (0: chunk\n"
    "                         by chunk); above 0 the render runs on one thread\n"
    "At their defaults the output is what it is without them.\n"
    "\n"
    "The render's buffers take at most 1 GiB: a carrier with more channels than fit at its\n"
    "chunk length is refused.\n"
    "\n"
    "Exit status:\n"
    "  0  the output was written\n"
    "  1  the run failed (a file could not be read or written, or memory ran out); OUTPUT is\n"
    "     left as it was\n"
    "  2  bad command line\n";
inline constexpr const char* kEngineUsageHint =
    "usage: %s MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT (see --help)";
inline constexpr const char* kEngineArgCount = "expected 6 arguments, got ";
inline constexpr const char* kEngineUnknownOption = "unknown option";
inline constexpr const char* kEngineOptionAlone = "an option only on its own";
inline constexpr const char* kEngineNotANumber = "not a whole number: ";
inline constexpr const char* kEngineNotADecimal = "not a number: ";
inline constexpr const char* kEngineOptionTwice = "given twice";
inline constexpr const char* kEngineOptionFrom = "must be from ";
inline constexpr const char* kEngineOptionTo = " to ";
inline constexpr const char* kEngineOptionNot = ", not ";
inline constexpr const char* kEngineChunkLengthRange = "must be from 16 to 65536, not ";
inline constexpr const char* kEngineOverlapNegative = "must be 0 or more, not ";
inline constexpr const char* kEngineBandCountRange = "must be 1 or more, not ";
inline constexpr const char* kEngineOverlapLimited = "limited to half the chunk length: ";
inline constexpr const char* kEngineOverlapRaised =
    "raised to the shortest crossfade, a sixteenth of the chunk length or 64 samples: ";
inline constexpr const char* kEngineBandsLimited = "limited to the chunk's frequency bins: ";
inline constexpr const char* kEngineChunkLengthArg = "CHUNK_LENGTH";
inline constexpr const char* kEngineOverlapArg = "CHUNK_OVERLAP";
inline constexpr const char* kEngineBandCountArg = "BAND_COUNT";
inline constexpr const char* kEngineIsDirectory = "Is a directory";
// A source the engine cannot take, said as the rest of a sentence after its name.
inline constexpr const char* kEngineSourceMissing = "cannot be found";
inline constexpr const char* kEngineSourceClosed = "cannot be read: you have no permission to read it";
inline constexpr const char* kEngineSourceUnreadable = "cannot be read: ";
inline constexpr const char* kEngineSourceIsFolder = "is a folder, not a sound file";
inline constexpr const char* kEngineSourceNoSound = "is not a sound file the engine can read";
inline constexpr const char* kEngineNoFrames = "holds no audio frames";
// A source that ends before its header says, said after a render that used what it holds:
// "vocoder: cut.wav ends after 0.00 s of the 5.00 s its header gives".
inline constexpr const char* kEngineEndsAfter = " ends after ";
inline constexpr const char* kEngineOfThe = " s of the ";
inline constexpr const char* kEngineHeaderGives = " s its header gives";
inline constexpr const char* kEngineNoChannels = "holds no audio channels";
inline constexpr const char* kEngineBadRate = "has no usable sample rate";
inline constexpr const char* kEngineRatesApart =
    "sample rate too far from the carrier's to convert";
inline constexpr const char* kEngineReadFailed = "could not be read: ";
inline constexpr const char* kEngineWriteFailed = "could not be written: ";
inline constexpr const char* kEngineResampleFailed = "sample rate conversion failed: ";
inline constexpr const char* kEngineOutOfMemory = "out of memory";
inline constexpr const char* kEngineNoThread = "could not start a thread: ";
// The output's place holds a FIFO, a device or a socket, which is never replaced.
inline constexpr const char* kEngineNotRegular = "not a regular file";
// The output is one of the sources, which it would replace.
inline constexpr const char* kEngineOutputIsModulator = "is the modulator, which it would replace";
inline constexpr const char* kEngineOutputIsCarrier = "is the carrier, which it would replace";
// "cannot be written in its format with 9 channels at 44100 Hz"
inline constexpr const char* kEngineFormatCannotHold = "cannot be written in its format with ";
inline constexpr const char* kEngineFormatChannelsAt = " channels at ";
inline constexpr const char* kEngineFormatHertz = " Hz";
// An AIFF (or another format that counts its size in 32 bits) that would pass 4 GiB.
inline constexpr const char* kEngineFormatTooLarge =
    "would pass the 4 GiB its format can hold (.w64, .rf64 and .caf hold more)";
// "1024 channels need 2100 MiB at chunk length 65536, more than the engine's limit of 1024 MiB"
inline constexpr const char* kEngineChannelsNeed = " channels need ";
inline constexpr const char* kEngineMiBAtChunkLength = " MiB at chunk length ";
inline constexpr const char* kEngineMemoryLimit = ", more than the engine's limit of ";
inline constexpr const char* kEngineMiB = " MiB";
// After the program's name and ": ".
inline constexpr const char* kEngineProgress = "rendering ";
// The temporary file beside the output, completed by six random characters.
inline constexpr const char* kEngineTempPrefix = ".vocoder-";

}  // namespace orvane::engine::texts
