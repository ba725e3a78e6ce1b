// The engine's command line: six arguments, or --help, or --version.
#pragma once

#include <string>
#include <vector>

#include "dsp/settings.h"

namespace orvane::engine {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// What one run renders: the files, and the settings within the DSP's limits.
struct Request {
  std::string modulator;
  std::string carrier;
  dsp::Settings settings;
  std::string output;
};

// The outcome of reading the command line.
struct Parsed {
  enum class Kind { kRun, kHelp, kVersion, kError };
  Kind kind = Kind::kError;
  Request request;                 // for kRun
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

}  // namespace orvane::engine
