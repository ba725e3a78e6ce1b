// What a musician hears in a render: its level, its peaks, its pauses, its consonants and the
// carrier's loop point, on speech-like and synth-like signals generated here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/render.h"
#include "test_support.h"
#include "tests/support/test_voice.h"

namespace orvane::engine {
namespace {

using enginetest::Outcome;
using enginetest::ReadSound;
using enginetest::RunVocoder;
using enginetest::Sound;
using enginetest::TempDir;
using enginetest::WriteSound;

constexpr int kRate = 44100;

struct Knobs {
  int length, overlap, bands;
  std::string Name() const {
    return std::to_string(length) + "/" + std::to_string(overlap) + "/" + std::to_string(bands);
  }
};

Sound Render(const TempDir& dir, const Sound& mod, const Sound& car, const Knobs& k) {
  return enginetest::RenderWithVocoder(dir, mod, car, k.length, k.overlap, k.bands);
}

// The test voice, peaking at -6 dBFS, its hiss with its energy around a quarter of the sample
// rate (as in "s"), over a quiet noise floor; `pauses` holds stretches [from, to) in seconds left
// with the floor alone.
Sound Speech(double seconds, const std::vector<std::pair<double, double>>& pauses = {},
             double floor_db = -64.0) {
  testsupport::VoiceShape shape;
  shape.rate = kRate;
  shape.vowel_level = 0.12;
  shape.hiss = testsupport::VoiceShape::Hiss::kHigh;
  shape.hiss_level = 0.05;
  shape.seed = 17;
  const long frames = static_cast<long>(seconds * kRate);
  Sound s{1, kRate, testsupport::TestVoice(shape, frames)};
  for (long t = 0; t < frames; ++t) {
    const double time = static_cast<double>(t) / kRate;
    for (const auto& [from, to] : pauses) {
      if (time >= from && time < to) s.samples[t] = 0.0f;
    }
  }
  std::mt19937 random(18);
  std::normal_distribution<double> gauss(0.0, 1.0);
  float peak = 0.0f;
  for (float v : s.samples) peak = std::max(peak, std::fabs(v));
  const double floor = std::pow(10.0, floor_db / 20.0) * peak;
  for (float& v : s.samples) v = static_cast<float>(v / peak * 0.5 + floor * gauss(random));
  return s;
}

// A band-limited sawtooth chord (110, 130.8 and 164.8 Hz) with every harmonic under `top_hz`,
// `detune` apart in each further channel, each channel through `layout` (c, value) -> value.
Sound Chord(int channels, double top_hz = 20000.0, double detune = 0.004,
            const std::function<float(int, float)>& layout = nullptr) {
  const long frames = 2 * kRate;
  Sound s{channels, kRate, std::vector<float>(static_cast<size_t>(frames) * channels)};
  for (int c = 0; c < channels; ++c) {
    for (double root : {110.0, 130.8, 164.8}) {
      const double hz = root * (1.0 + detune * c);
      for (int h = 1; hz * h < top_hz; ++h) {
        const double step = 2 * M_PI * hz * h / kRate;
        const double amplitude = 0.15 / h;
        for (long t = 0; t < frames; ++t) {
          s.samples[t * channels + c] += static_cast<float>(amplitude * std::sin(step * t));
        }
      }
    }
  }
  if (layout) {
    for (long t = 0; t < frames; ++t) {
      for (int c = 0; c < channels; ++c) {
        float& v = s.samples[t * channels + c];
        v = layout(c, v);
      }
    }
  }
  return s;
}

double MeanSquare(const Sound& s, int channel, long from = 0, long to = -1) {
  if (to < 0) to = s.frames();
  double sum = 0.0;
  for (long t = from; t < to; ++t) sum += static_cast<double>(s.at(t, channel)) * s.at(t, channel);
  return sum / std::max(1L, to - from);
}

double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// The 10 ms frames of the modulator within 20 dB of its loudest (speech) and 40 dB or more under
// it (pauses); the power of channel `channel` of `out` over the speech frames over its power over
// the pauses, in dB.
double SpeechOverPauses(const Sound& mod, const Sound& out, int channel) {
  const long frame = kRate / 100;
  std::vector<double> level;
  for (long f = 0; (f + 1) * frame <= mod.frames(); ++f) {
    level.push_back(MeanSquare(mod, 0, f * frame, (f + 1) * frame));
  }
  const double loudest = *std::max_element(level.begin(), level.end());
  double speech = 0.0, pause = 0.0;
  int speech_frames = 0, pause_frames = 0;
  for (size_t f = 0; f < level.size(); ++f) {
    const double power = MeanSquare(out, channel, f * frame, (f + 1) * frame);
    if (level[f] >= loudest / 100.0) {
      speech += power;
      ++speech_frames;
    } else if (level[f] <= loudest / 10000.0) {
      pause += power;
      ++pause_frames;
    }
  }
  EXPECT_GT(speech_frames, 0);
  EXPECT_GT(pause_frames, 0);
  return Db(speech / speech_frames) - Db(pause / pause_frames);
}

TEST(Sound, EveryCarrierLayoutFollowsTheModulatorsLevelAndFallsSilentInItsPauses) {
  // Stereo carriers used to take their gains from their channels' mono mix, which cancels where
  // the channels are in anti-phase: such a carrier went on sounding through the pauses, and a
  // carrier on one side only came out louder than the same carrier in mono.
  struct Layout {
    const char* what;
    Sound carrier;
    int sounding;  // the channel to measure
  };
  const Layout layouts[] = {
      {"mono", Chord(1), 0},
      {"stereo, detuned", Chord(2), 0},
      {"stereo in anti-phase", Chord(2, 20000.0, 0.0, [](int c, float v) { return c ? -v : v; }),
       1},
      {"hard left", Chord(2, 20000.0, 0.0, [](int c, float v) { return c ? 0.0f : v; }), 0},
  };
  const Sound mod = Speech(3.0, {{1.25, 1.75}});
  for (const Knobs& k : {Knobs{1024, 124, 32}, Knobs{256, 0, 16}, Knobs{512, 256, 64}}) {
    TempDir dir;
    const double mono_level = Db(MeanSquare(Render(dir, mod, Chord(1), k), 0));
    for (const Layout& l : layouts) {
      SCOPED_TRACE(k.Name() + ", " + l.what);
      const Sound out = Render(dir, mod, l.carrier, k);
      ASSERT_EQ(out.frames(), mod.frames());
      double level = 0.0;
      for (int c = 0; c < out.channels; ++c) level += MeanSquare(out, c) / out.channels;
      if (std::string(l.what) == "hard left") {
        EXPECT_NEAR(Db(MeanSquare(out, 0)), mono_level, 1.0);
        for (long t = 0; t < out.frames(); ++t) ASSERT_EQ(out.at(t, 1), 0.0f) << "frame " << t;
      } else {
        EXPECT_NEAR(Db(level), Db(MeanSquare(mod, 0)), 1.0);
      }
      EXPECT_GE(SpeechOverPauses(mod, out, l.sounding), 20.0);
    }
  }
}

TEST(Sound, LoudMaterialPeaksUnderTheCeilingWithNoSampleAtFullScale) {
  // A modulator far over full scale against a loud noise carrier, and a loud file vocoded with
  // itself: the output is limited under -1 dBFS, never clipped at full scale.
  Sound loud = Speech(2.0);
  for (float& v : loud.samples) v *= 2.5f;
  const Sound noise = enginetest::Noise(2 * kRate, 2, 0.99);
  const Sound& itself = loud;
  for (const Sound* car : {&noise, &itself}) {
    SCOPED_TRACE(car == &itself ? "itself" : "noise");
    TempDir dir;
    const Sound out = Render(dir, loud, *car, {1024, 124, 32});
    float peak = 0.0f;
    for (float v : out.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(20.0 * std::log10(peak), -1.0);
    EXPECT_GT(peak, 0.5f);
  }
}

// The share of a stretch's energy between two frequencies.
double ShareDb(const Sound& s, long from, long to, double low_hz, double high_hz) {
  const long n = to - from;
  double inside = 0.0, all = 0.0;
  // A plain DFT over a short stretch, every 4th bin: enough for a share.
  for (long k = 1; k < n / 2; k += 4) {
    double re = 0.0, im = 0.0;
    for (long t = 0; t < n; ++t) {
      const double w = 0.5 - 0.5 * std::cos(2 * M_PI * t / n);
      re += w * s.at(from + t, 0) * std::cos(2 * M_PI * k * t / n);
      im -= w * s.at(from + t, 0) * std::sin(2 * M_PI * k * t / n);
    }
    const double e = re * re + im * im;
    const double hz = static_cast<double>(k) * kRate / n;
    all += e;
    if (hz >= low_hz && hz < high_hz) inside += e;
  }
  return Db(inside / all);
}

TEST(Sound, AHissAgainstADarkCarrierKeepsItsHighFrequencies) {
  // A carrier with nothing above 3 kHz has nothing to give an "s": the hiss used to vanish.
  const Sound mod = Speech(1.0);
  const Sound dark = Chord(1, 3000.0);
  for (const Knobs& k : {Knobs{1024, 124, 32}, Knobs{512, 256, 64}}) {
    SCOPED_TRACE(k.Name());
    TempDir dir;
    const Sound out = Render(dir, mod, dark, k);
    // The hiss of the second syllable: 0.425 .. 0.5 s.
    const long from = static_cast<long>(0.43 * kRate), to = static_cast<long>(0.49 * kRate);
    EXPECT_NEAR(ShareDb(out, from, to, 4000, 8000), ShareDb(mod, from, to, 4000, 8000), 4.0);
  }
}


// A sound's first channel through a band-pass between two frequencies (a windowed sinc, zero
// phase, so what it passes keeps its place in time).
std::vector<double> BandPassed(const Sound& s, double low_hz, double high_hz) {
  constexpr int kReach = 127;
  std::vector<double> taps(2 * kReach + 1);
  for (int j = -kReach; j <= kReach; ++j) {
    auto sinc = [&](double hz) {
      const double w = 2.0 * hz / kRate;
      return j == 0 ? w : std::sin(M_PI * w * j) / (M_PI * j);
    };
    const double window = 0.42 + 0.5 * std::cos(M_PI * j / kReach) +
                          0.08 * std::cos(2 * M_PI * j / kReach);
    taps[j + kReach] = (sinc(high_hz) - sinc(low_hz)) * window;
  }
  std::vector<double> out(s.frames(), 0.0);
  for (long t = 0; t < s.frames(); ++t) {
    double sum = 0.0;
    for (int j = -kReach; j <= kReach; ++j) {
      const long at = t + j;
      if (at >= 0 && at < s.frames()) sum += taps[j + kReach] * s.at(at, 0);
    }
    out[t] = sum;
  }
  return out;
}

// The largest correlation (in magnitude) of b with a, shifted by up to `reach` frames either
// way, over the consonants of the test voice (the last 30 % of each syllable).
double MostCorrelation(const std::vector<double>& a, const std::vector<double>& b, int reach) {
  double most = 0.0;
  for (int lag = -reach; lag <= reach; ++lag) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (long t = reach; t + reach < static_cast<long>(a.size()); ++t) {
      if (std::fmod(4.0 * t / kRate, 1.0) < 0.7) continue;
      ab += a[t] * b[t + lag];
      aa += a[t] * a[t];
      bb += b[t + lag] * b[t + lag];
    }
    if (aa > 0.0 && bb > 0.0) most = std::max(most, std::fabs(ab) / std::sqrt(aa * bb));
  }
  return most;
}

TEST(Sound, TheNoiseThatMakesUpAnSOverADarkCarrierIsNotTheVoicesOwnWaveform) {
  // Over a carrier with nothing above 3 kHz, an "s" is heard through noise of the voice's level
  // in its place (its timing and loudness the voice's): between 4 and 8 kHz the output is that
  // noise alone. It must not follow the voice's own samples there, at any small shift.
  const Sound mod = Speech(2.0);
  const Sound dark = Chord(1, 3000.0);
  const std::vector<double> voice = BandPassed(mod, 4000.0, 8000.0);
  for (const Knobs& k : {Knobs{1024, 124, 32}, Knobs{256, 0, 16}, Knobs{4096, 512, 128}}) {
    SCOPED_TRACE(k.Name());
    TempDir dir;
    const Sound out = Render(dir, mod, dark, k);
    const std::vector<double> heard = BandPassed(out, 4000.0, 8000.0);
    // The noise is there (as loud as the voice's hiss, within a few dB) ...
    double voice_energy = 0.0, heard_energy = 0.0;
    for (size_t t = 0; t < voice.size(); ++t) {
      voice_energy += voice[t] * voice[t];
      heard_energy += heard[t] * heard[t];
    }
    EXPECT_NEAR(Db(heard_energy), Db(voice_energy), 6.0);
    // ... and shares nothing of its waveform.
    EXPECT_LT(MostCorrelation(voice, heard, 64), 0.15);
  }
}

double Mean(const Sound& s, int channel) {
  double sum = 0.0;
  for (long t = 0; t < s.frames(); ++t) sum += s.at(t, channel);
  return sum / std::max(1L, s.frames());
}

TEST(Sound, TheOutputHasNoMoreDcThanTheModulator) {
  // Carriers that hold DC, or sit on a constant offset in one channel, under a modulator with a
  // deep hum (band 0 gets a large gain): every chunk's mean is taken out, so the output's mean
  // stays close to the modulator's (none): within 32 steps of 16 bits, what the chunks cut off
  // at the file's ends keep (up to 11 measured, 30 at 4096/512/128 since a chunk is held where
  // the voice is quieter than the carrier, as at the carrier's first step up to its offset).
  // Without that, the offset passes through band 0's gain: 900 steps and more.
  Sound mod = Speech(2.0);
  for (long t = 0; t < mod.frames(); ++t) {
    mod.samples[t] += static_cast<float>(0.2 * std::sin(2 * M_PI * 50.0 * t / kRate));
  }
  const Sound offset = Chord(1, 20000.0, 0.004, [](int, float v) { return v + 0.3f; });
  const Sound one_side = Chord(2, 20000.0, 0.004, [](int c, float v) { return c ? v - 0.4f : v; });
  for (const Knobs& k : {Knobs{1024, 124, 32}, Knobs{256, 0, 16}, Knobs{4096, 512, 128}}) {
    for (const Sound* car : {&offset, &one_side}) {
      SCOPED_TRACE(k.Name() + (car == &offset ? ", offset carrier" : ", one side offset"));
      TempDir dir;
      const Sound out = Render(dir, mod, *car, k);
      for (int c = 0; c < out.channels; ++c) {
        EXPECT_LE(std::fabs(Mean(out, c)), std::fabs(Mean(mod, 0)) + 32.0 / 32768) << c;
      }
    }
  }
}

TEST(Sound, AWordOverARecordingsFloorIsNotHeardAheadOfItself) {
  // The same bursts on a floor of white noise at -60, -50 and -40 dBFS, as a recording has
  // under and between its words: 3 ms before each start, the output is 20 dB or more under its
  // level in the burst. The floor used to keep a chunk that reached a burst from being held
  // down ahead of it (held only 26 dB under the chunk's level, and then by the shortfall): the
  // burst sounded 8 to 22 ms early.
  const int burst = kRate / 25;  // 40 ms
  for (const Knobs& k : {Knobs{1024, 124, 32}, Knobs{4096, 512, 128}}) {
    for (double floor_db : {-60.0, -50.0, -40.0}) {
      SCOPED_TRACE(k.Name() + ", floor " + std::to_string(floor_db));
      const int spacing = 2 * (k.length + burst);
      const int bursts = 8;
      const int hop = k.length - std::max(k.overlap, std::max(64, k.length / 16));
      Sound mod{1, kRate, std::vector<float>(static_cast<size_t>(spacing) * (bursts + 1))};
      std::mt19937 random(7);
      std::uniform_real_distribution<float> u(-0.4f, 0.4f);
      // Uniform noise in [-a, a) has the RMS a / sqrt(3).
      const float a = static_cast<float>(std::sqrt(3.0) * std::pow(10.0, floor_db / 20.0));
      for (float& v : mod.samples) v = a * u(random) / 0.4f;
      std::vector<long> starts;
      for (int b = 0; b < bursts; ++b) {
        starts.push_back(static_cast<long>(spacing) * (b + 1) - burst + hop * b / bursts);
        for (int i = 0; i < burst; ++i) mod.samples[starts.back() + i] += u(random);
      }
      Sound car{1, kRate, std::vector<float>(mod.samples.size())};
      for (float& v : car.samples) v = 0.3f * u(random) / 0.4f;
      TempDir dir;
      const Sound out = Render(dir, mod, car, k);
      ASSERT_EQ(out.frames(), mod.frames());
      for (long start : starts) {
        const long early = start - 3 * kRate / 1000;
        EXPECT_LE(Db(MeanSquare(out, 0, early - kRate / 1000, early)),
                  Db(MeanSquare(out, 0, start, start + burst)) - 20.0)
            << "burst at " << start;
      }
    }
  }
}

TEST(Sound, AWordStartsNeitherEarlyNorLate) {
  // Bursts of noise after silence in the modulator, over a steady noise carrier, their starts
  // stepping through the hop: the output has no latency (each burst's energy is centred where
  // the modulator's is, on average over the bursts, within half a millisecond), and nothing of
  // a burst is heard ahead of it (3 ms before its start, the output is 20 dB or more under its
  // level in the burst). A chunked vocoder without care shifts each burst towards the middle of
  // its chunk, and sounds it from the chunk's start.
  const int burst = kRate / 25;  // 40 ms
  for (const Knobs& k : {Knobs{1024, 124, 32}, Knobs{4096, 512, 128}, Knobs{256, 0, 16}}) {
    SCOPED_TRACE(k.Name());
    const int hop = k.length - std::max(k.overlap, std::min(k.length / 2, std::max(64, k.length / 16)));
    const int spacing = 2 * (k.length + burst);
    const int bursts = 8;
    Sound mod{1, kRate, std::vector<float>(static_cast<size_t>(spacing) * (bursts + 1))};
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-0.4f, 0.4f);
    std::vector<long> starts;
    for (int b = 0; b < bursts; ++b) {
      starts.push_back(static_cast<long>(spacing) * (b + 1) - burst + hop * b / bursts);
      for (int i = 0; i < burst; ++i) mod.samples[starts.back() + i] = u(random);
    }
    Sound car{1, kRate, std::vector<float>(mod.samples.size())};
    for (float& v : car.samples) v = 0.3f * u(random) / 0.4f;
    TempDir dir;
    const Sound out = Render(dir, mod, car, k);
    ASSERT_EQ(out.frames(), mod.frames());
    double shift = 0.0;
    for (long start : starts) {
      auto centroid = [&](const Sound& x) {
        double sum = 0.0, moment = 0.0;
        for (long t = start + burst / 2 - spacing / 2; t < start + burst / 2 + spacing / 2; ++t) {
          const double p = static_cast<double>(x.at(t, 0)) * x.at(t, 0);
          sum += p;
          moment += p * t;
        }
        return moment / sum;
      };
      shift += (centroid(out) - centroid(mod)) / bursts;
      const long early = start - 3 * kRate / 1000;
      EXPECT_LE(Db(MeanSquare(out, 0, early - kRate / 1000, early)),
                Db(MeanSquare(out, 0, start, start + burst)) - 20.0)
          << "burst at " << start;
    }
    EXPECT_NEAR(shift * 1000.0 / kRate, 0.0, 0.5);
  }
}

}  // namespace
}  // namespace orvane::engine
