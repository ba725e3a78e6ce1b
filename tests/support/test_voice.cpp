/*
 * Builds the signal one frame at a time from the shape alone: time picks the vowel or the hiss
 * part of a quarter-second syllable, and pitch phase and noise history carry over between
 * syllables. The seed fixes the noise, so repeated calls in one build agree.
 */
#include "tests/support/test_voice.h"

#include <cmath>
#include <random>

namespace orvane::testsupport {

std::vector<float> TestVoice(const VoiceShape& shape, long frames) {
  using Hiss = VoiceShape::Hiss;
  std::vector<float> v(frames);
  std::mt19937 random(shape.seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  double phase = 0.0;
  double previous[4] = {0.0, 0.0, 0.0, 0.0};  // the last four noise samples
  for (long t = 0; t < frames; ++t) {
    const double time = static_cast<double>(t) / shape.rate;
    const double f0 = 130.0 * (1.0 + 0.1 * std::sin(2 * M_PI * 0.7 * time));
    // Phase counts cycles and advances during the hiss too. Summing steps keeps the gliding pitch
    // continuous, which sin(2 * pi * f0 * time) would not.
    phase += f0 / shape.rate;
    const double within = std::fmod(time * 4.0, 1.0);  // where in its syllable
    double x = 0.0;
    if (within < 0.7) {
      const double envelope = std::pow(std::sin(M_PI * within / 0.7), 2);
      // At f0 = 130 and the default 5000 Hz limit, h stops at 38 (4940 Hz).
      for (int h = 1; f0 * h < shape.highest_hz && h <= shape.most_harmonics; ++h) {
        const double hz = f0 * h;
        const double formants = 1.0 / (1.0 + std::pow((hz - 600.0) / 300.0, 2)) +
                                0.5 / (1.0 + std::pow((hz - 1800.0) / 400.0, 2));
        x += shape.vowel_level * envelope * (0.1 + formants) * std::sin(2 * M_PI * h * phase) /
             std::sqrt(h);
      }
    } else if (shape.hiss != Hiss::kNone) {
      const double n = gauss(random);
      const double swell = std::pow(std::sin(M_PI * (within - 0.7) / 0.3), 2);
      switch (shape.hiss) {
        case Hiss::kRising:
          x = shape.hiss_level * swell * (n - previous[0]);
          break;
        case Hiss::kHigh:
          // Before the shift below, previous[1] is two draws back and previous[3] four.
          x = shape.hiss_level * swell * (n - 2.0 * previous[1] + previous[3]);
          break;
        case Hiss::kWhite:
        case Hiss::kNone:
          x = shape.hiss_level * n;
          break;
      }
      // Oldest first, or previous[0] would overwrite every slot.
      for (int i = 3; i > 0; --i) previous[i] = previous[i - 1];
      previous[0] = n;
    }
    v[t] = static_cast<float>(x);
  }
  return v;
}

}  // namespace orvane::testsupport
