// One render: the two sources through the vocoder and the limiter into a sink.
#pragma once

#include <cstdint>
#include <functional>

#include "dsp/settings.h"
#include "engine/frames.h"
#include "engine/input_file.h"

namespace orvane::engine {

// Called after each written block with the frames written so far and the frames expected.
using Progress = std::function<void(int64_t done, int64_t expected)>;

// Vocodes `carrier` with `modulator` into `sink`: as many frames as the modulator lasts (at the
// carrier's rate), with the carrier's rate and channels, the carrier repeating from its start.
// The settings must be within the engine's range and the DSP's limits (dsp::WithinLimits).
// Returns the frames written. Throws FileError.
int64_t Render(InputFile& modulator, InputFile& carrier, const dsp::Settings& settings,
               FrameSink& sink, const Progress& progress = {});

}  // namespace orvane::engine
