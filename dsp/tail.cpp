#include "dsp/tail.h"

namespace orvane::dsp {

Tail::Tail(const Vocoder& vocoder, double sample_rate)
    : vocoder_(vocoder),
      channels_(vocoder.channels()),
      span_(vocoder.span()),
      carry_(static_cast<size_t>(vocoder.latency()) * channels_, 0.0f),
      level_(std::in_place, channels_, kLevelTimeConstant * sample_rate),
      limiter_(channels_, kOutputCeiling, kLimiterRelease * sample_rate, span_) {}

const float* const* Tail::Finish(float* const* rows, double modulator_energy, double* energy) {
  vocoder_.Join(rows, carry_.data());
  if (energy != nullptr) {
    *energy = 0.0;
    for (int c = 0; c < channels_; ++c) *energy += SumOfSquares(rows[c], span_);
  }
  level_->Process(rows, span_, modulator_energy);
  return limiter_.Process(rows, span_);
}

}  // namespace orvane::dsp
