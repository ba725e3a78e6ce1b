// Running the real `vocoder` program over the matrix: the settings, one render each, several at
// once.
#pragma once

#include <string>
#include <vector>

namespace quality {

struct Setting {
  int length, overlap, bands;
  std::string Name() const {
    return std::to_string(length) + "/" + std::to_string(overlap) + "/" + std::to_string(bands);
  }
};

struct Render {
  std::string mod, car;  // paths
  Setting setting;
  std::string out;  // path; its standard error goes to out + ".err"
  int status = -1;  // the exit status, once it has run
  std::string err;
};

// Runs every render, `jobs` at a time; throws std::runtime_error when one cannot be started.
void RunAll(std::vector<Render*>& renders, const std::string& vocoder, int jobs);

// The hop the engine works with at a setting, at `rate`: the overlap as its command line limits
// or raises it, and the step its vocoder splits the hop into, from the engine's own code.
int EngineHop(const Setting& s, double rate);
// Whether the engine splits the hop into several steps at that setting (a long chunk).
bool HopIsSplit(const Setting& s, double rate);

}  // namespace quality
