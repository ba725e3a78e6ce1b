#include "core/scales.h"

#include <algorithm>
#include <cmath>

#include "dsp/settings.h"

namespace orvane {

namespace {

// The highest value of a setting's row (dsp/settings.h), where the knob's travel ends.
double Highest(dsp::SettingIndex i) { return dsp::kSettingRows[i].highest; }

}  // namespace

Int16 WithinTravel(Int16 p) { return std::clamp<Int16>(p, 0, kKnobTravel); }

long RoundHalfEven(double x) {
  const double fl = std::floor(x);
  const double diff = x - fl;
  if (diff < 0.5) return static_cast<long>(fl);
  if (diff > 0.5) return static_cast<long>(fl) + 1;
  const long f = static_cast<long>(fl);
  return (f % 2 == 0) ? f : f + 1;
}

Int16 FaceOf(Int16 p) {
  const float q = static_cast<float>(p) / 16.0f;  // single precision
  return static_cast<Int16>(RoundHalfEven(q) * 32);
}

// The offered lengths spread evenly over the travel: 200 twips a step.
Int16 ChunkLengthOf(Int16 p) {
  constexpr auto& kLengths = dsp::kOfferedChunkLengths;
  constexpr int kLast = static_cast<int>(kLengths.size()) - 1;
  constexpr float kPerStep = static_cast<float>(kKnobTravel / kLast);
  const float q = static_cast<float>(p) / kPerStep;  // single precision
  const long c = std::clamp<long>(RoundHalfEven(q), 0, kLast);
  return static_cast<Int16>(kLengths[c]);
}

// 0 to the row's highest over the travel: 1.5625 twips an overlap sample.
Int16 ChunkOverlapOf(Int16 p) {
  const double per_sample = kKnobTravel / Highest(dsp::kChunkOverlapSetting);
  return static_cast<Int16>(std::floor(static_cast<double>(p) / per_sample));
}

// 1 to the row's highest over the travel: 6.25 twips a band.
Int16 BandCountOf(Int16 p) {
  const double highest = Highest(dsp::kBandCountSetting);
  const double per_band = kKnobTravel / highest;
  const double b = std::floor(static_cast<double>(p) / per_band) + 1;
  return static_cast<Int16>(std::min(b, highest));
}

std::string ValueText(Int16 v) { return std::to_string(v); }

}  // namespace orvane
