#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/texts.h"
#include "engine/limiter.h"
#include "engine/vocoder.h"

namespace orvane::engine {

int64_t Render(InputFile& modulator, InputFile& carrier, const RenderSettings& settings,
               FrameSink& sink, const Progress& progress) {
  const int channels = carrier.channels();
  const int rate = carrier.sample_rate();
  ModulatorStream voice(modulator, rate);
  CarrierStream synth(carrier);
  Vocoder vocoder(settings.chunk_length, settings.chunk_overlap, settings.band_count, channels,
                  rate);
  const int hop = vocoder.hop();
  Limiter limiter(channels, kLimiterRelease * rate, hop);

  const size_t width = static_cast<size_t>(channels);
  std::vector<float> mod(hop);
  std::vector<float> car(hop * width);
  std::vector<float> shaped(hop * width);
  std::vector<float> limited(hop * width);

  // Output frame t leaves the limiter `delay` frames after input frame t went into the vocoder.
  const int64_t delay = vocoder.latency() + limiter.delay();
  int64_t fed = 0;       // modulator frames taken
  int64_t length = -1;   // the modulator's length, once it has ended
  int64_t leaving = 0;   // frames that have left the limiter
  int64_t written = 0;
  while (length < 0 || written < length) {
    if (length < 0) {
      const int got = voice.Read(mod.data(), hop);
      // Past the modulator's end both sources are silent, so the last chunks of a file vocoded
      // with itself stay identical on both sides.
      synth.Read(car.data(), got);
      std::fill(mod.begin() + got, mod.end(), 0.0f);
      std::fill(car.begin() + got * width, car.end(), 0.0f);
      fed += got;
      if (got < hop) length = fed;
    } else {
      std::fill(mod.begin(), mod.end(), 0.0f);
      std::fill(car.begin(), car.end(), 0.0f);
    }
    vocoder.Process(mod.data(), car.data(), shaped.data());
    limiter.Process(shaped.data(), limited.data(), hop);

    // These frames are output frames leaving - delay onwards; those before 0 are the lead-in.
    const int64_t first = leaving - delay;
    leaving += hop;
    const int64_t begin = std::max<int64_t>(first, 0);
    const int64_t end = length < 0 ? first + hop : std::min(first + hop, length);
    if (end > begin) {
      sink.Write(limited.data() + (begin - first) * width, end - begin);
      written += end - begin;
      if (progress) progress(written, voice.expected());
    }
  }
  if (length == 0) throw FileError(modulator.name(), texts::kEngineNoFrames);
  return written;
}

}  // namespace orvane::engine
