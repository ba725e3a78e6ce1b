// The engine's command line: six arguments, or --help, or --version.
#pragma once

#include <string>
#include <vector>

#include "engine/chunk_rules.h"

namespace orvane::engine {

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
