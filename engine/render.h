// One render: the two sources through the vocoder and the limiter into a sink.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/frames.h"
#include "engine/input_file.h"
#include "engine/signal_path.h"

namespace orvane::engine {

struct RenderSettings {
  int chunk_length = 1024;
  int chunk_overlap = 124;
  int band_count = 32;
};

// Called after each written block with the frames written so far and the frames expected.
using Progress = std::function<void(int64_t done, int64_t expected)>;

// Vocodes `carrier` with `modulator` into `sink`: as many frames as the modulator lasts (at the
// carrier's rate), with the carrier's rate and channels, the carrier repeating from its start.
// The settings must be within the limits that ParseArgs applies. Returns the frames written.
// Throws FileError.
int64_t Render(InputFile& modulator, InputFile& carrier, const RenderSettings& settings,
               FrameSink& sink, const Progress& progress = {});

}  // namespace orvane::engine
