// The test voice the engine's sound tests, the plugin's tests and the plugin's benchmark share: a
// stand-in for speech, syllables four times a second, each a vowel (the harmonics of a gliding
// 130 Hz voice under two formants, 600 and 1800 Hz) for 70 % of it and then a consonant's hiss.
#pragma once

#include <vector>

namespace orvane::testsupport {

struct VoiceShape {
  // What the rest of each syllable holds: nothing, or noise of one colour.
  enum class Hiss {
    kNone,
    kRising,  // first difference of white noise, rising 6 dB an octave, swelling and fading
    kHigh,    // (1 - z^-2)^2 of white noise: its energy around a quarter of the rate, as in "s",
              // swelling and fading
    kWhite,   // white noise at a steady level
  };
  int rate = 48000;
  double vowel_level = 0.05;   // each harmonic's amplitude before the formants and 1/sqrt(h)
  double highest_hz = 5000.0;  // harmonics under this
  int most_harmonics = 1000;   // and no more than this many
  Hiss hiss = Hiss::kRising;
  double hiss_level = 0.03;
  unsigned seed = 5;
};

// `frames` frames of the voice at shape.rate.
std::vector<float> TestVoice(const VoiceShape& shape, long frames);

}  // namespace orvane::testsupport
