#include "dsp/level.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp {

namespace {

constexpr double kMostGain = 2.0;  // 6 dB either way

}  // namespace

double Dot(const float* a, const float* b, int count) {
  float sums[8] = {};
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    for (int i = 0; i < 8; ++i) sums[i] += a[j + i] * b[j + i];
  }
  for (; j < count; ++j) sums[0] += a[j] * b[j];
  double sum = 0.0;
  for (float part : sums) sum += part;
  return sum;
}

LevelMatch::LevelMatch(int channels, double time_constant)
    : channels_(channels),
      time_constant_(time_constant),
      channel_output_(channels > 1 ? channels : 0, 0.0) {}

void LevelMatch::ContinueFrom(const LevelMatch& earlier) {
  modulator_ = earlier.modulator_;
  output_ = earlier.output_;
  std::copy(earlier.channel_output_.begin(), earlier.channel_output_.end(),
            channel_output_.begin());
  gain_ = earlier.gain_;
  started_ = earlier.started_;
}

void LevelMatch::Process(float* const* rows, int frames, double modulator) {
  if (frames <= 0) return;
  float target = gain_;
  {
    const double fade = std::exp(-frames / time_constant_);
    modulator_ = modulator_ * fade + modulator;
    if (channels_ == 1) {
      // The weighting of one channel, e^2 / e, as it has always been worked out (e itself would
      // round otherwise, and a mono render would not be the same bytes).
      const double e = SumOfSquares(rows[0], frames);
      output_ = output_ * fade + (e > 0.0 ? e * e / e : 0.0);
    } else {
      // Each channel's faded energy, weighted by itself.
      double sum = 0.0, weighted = 0.0;
      for (int c = 0; c < channels_; ++c) {
        double& e = channel_output_[c];
        e = e * fade + SumOfSquares(rows[c], frames);
        sum += e;
        weighted += e * e;
      }
      output_ = sum > 0.0 ? weighted / sum : 0.0;
    }
    if (output_ > 0.0 && modulator_ > 0.0) {
      target = static_cast<float>(
          std::clamp(std::sqrt(modulator_ / output_), 1.0 / kMostGain, kMostGain));
      if (!started_) gain_ = target;  // everything before was silent
      started_ = true;
    }
  }
  const float from = gain_;
  if (from == 1.0f && target == 1.0f) return;
  const float step = (target - from) / static_cast<float>(frames);
  for (int c = 0; c < channels_; ++c) {
    float* x = rows[c];
    for (int j = 0; j < frames; ++j) x[j] *= from + step * static_cast<float>(j + 1);
  }
  gain_ = target;
}

}  // namespace orvane::dsp
