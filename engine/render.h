// One render: the two sources through the vocoder and the limiter into a sink.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/frames.h"
#include "engine/input_file.h"

namespace orvane::engine {

struct RenderSettings {
  int chunk_length = 1024;
  int chunk_overlap = 124;
  int band_count = 32;
};

// The output's level follows the modulator's over about this many seconds (LevelMatch).
inline constexpr double kLevelTimeConstant = 3.0;
// The limiter recovers with this time constant, in seconds.
inline constexpr double kLimiterRelease = 0.1;
// No output sample is louder than this, just under -1 dBFS (-1.02 dB): a vocoded signal has the
// modulator's level, not its peaks, and rounded to 16 bits a sample here stays under -1 dBFS.
// Below it the limiter does nothing.
inline constexpr float kOutputCeiling = 0.889f;

// Called after each written block with the frames written so far and the frames expected.
using Progress = std::function<void(int64_t done, int64_t expected)>;

// Vocodes `carrier` with `modulator` into `sink`: as many frames as the modulator lasts (at the
// carrier's rate), with the carrier's rate and channels, the carrier repeating from its start.
// The settings must be within the limits that ParseArgs applies. Returns the frames written.
// Throws FileError.
int64_t Render(InputFile& modulator, InputFile& carrier, const RenderSettings& settings,
               FrameSink& sink, const Progress& progress = {});

}  // namespace orvane::engine
