// The engine's command line: six arguments, or --help, or --version.
#pragma once

#include <string>
#include <vector>

namespace orvane::engine {

// The limits of the three numbers.
inline constexpr int kMinChunkLength = 16;
inline constexpr int kMaxChunkLength = 65536;
// Chunks always cross-fade over at least this fraction of their length, and over at least
// kShortestCrossfade samples (as far as half the chunk allows): chunks that meet with a shorter
// crossfade (or none) and different band gains leave a click at every edge, and short chunks
// follow each other so fast that the clicks are a buzz at the chunk rate.
inline constexpr int kShortestCrossfadeDivisor = 16;
inline constexpr int kShortestCrossfade = 64;

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// What one render needs, after the limits have been applied.
struct Settings {
  std::string modulator;
  std::string carrier;
  int chunk_length = 0;
  int chunk_overlap = 0;
  int band_count = 0;
  std::string output;
};

// The outcome of reading the command line.
struct Parsed {
  enum class Kind { kRun, kHelp, kVersion, kError };
  Kind kind = Kind::kError;
  Settings settings;               // for kRun
  std::vector<std::string> notes;  // for kRun: limits that were applied, one line each
  std::string error;               // for kError: "<what>: <why>" or "<why>"
  bool usage = false;              // for kError: the command line's shape is wrong
};

// Reads the arguments that follow the program name: "--help", "-h" or "--version" on its own, or
// six arguments (optionally after "--"), each of them a file or a number whatever it looks like.
// Numbers are whole decimal numbers with an optional minus sign.
Parsed ParseArgs(const std::vector<std::string>& args);

// Parses a whole decimal number, strictly: an optional '-', then digits, nothing else, within
// the range of int. Returns false for anything else.
bool ParseWholeNumber(const std::string& text, int* value);

// The number of frequency bins of a real FFT of `chunk_length` samples.
inline int BinCount(int chunk_length) { return chunk_length / 2 + 1; }

}  // namespace orvane::engine
