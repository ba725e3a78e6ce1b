// What a failed engine run says to the user: for the failures a user can mend (a source that is
// missing, unreadable or no sound; an output folder that is missing, closed or full) a sentence
// in the user's terms that names the slot or the output and the file; for the rest nothing, and
// the caller shows the engine's own last line.
#pragma once

#include <string>

namespace orvane {

// The files one run was given.
struct RunFiles {
  std::string modulator;
  std::string carrier;
  std::string output;
  bool preview = false;  // the output is the preview (Record), not a file of the user's (Wav Out)
};

// The sentence for the engine's last error line `line` ("vocoder: <file>: <why>"), or "" when the
// line names none of the run's files or gives a reason no plain sentence covers.
std::string PlainRunFailure(const RunFiles& files, const std::string& line);

// What a run that went well says of a source that ends before its header says (the render used
// what it holds): the engine's sentence with the file by its name ("cut.wav ends after 0.00 s of
// the 5.00 s its header gives") when `line` is that line for the run's modulator or carrier, with
// that source's path in `file`; else "".
std::string SourceCutShort(const RunFiles& files, const std::string& line, std::string* file);

}  // namespace orvane
