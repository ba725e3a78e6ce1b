// The musician's controls as the engine's options (--dry, --output-gain, --envelope-time): at
// their defaults the output is the same file, byte for byte; turned, each does what it says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/test_support.h"
#include "tests/support/test_voice.h"

namespace orvane::engine::enginetest {
namespace {

constexpr int kRate = 48000;

Sound VoiceSound(double seconds) {
  testsupport::VoiceShape shape;
  shape.rate = kRate;
  return Sound{1, kRate, testsupport::TestVoice(shape, static_cast<long>(seconds * kRate))};
}

double RmsDb(const Sound& s, long from = 0, long to = -1) {
  if (to < 0) to = s.frames();
  double sum = 0.0;
  for (long t = from; t < to; ++t) {
    for (int c = 0; c < s.channels; ++c) sum += static_cast<double>(s.at(t, c)) * s.at(t, c);
  }
  return 10.0 * std::log10(std::max(sum / std::max<long>(1, (to - from) * s.channels), 1e-30));
}

// How much the output's level moves: the standard deviation, in dB, of its level over 10 ms
// frames from `from` on.
double LevelSwing(const Sound& s, long from) {
  std::vector<double> levels;
  for (long t = from; t + kRate / 100 <= s.frames(); t += kRate / 100) {
    levels.push_back(RmsDb(s, t, t + kRate / 100));
  }
  double mean = 0.0;
  for (double l : levels) mean += l;
  mean /= levels.size();
  double var = 0.0;
  for (double l : levels) var += (l - mean) * (l - mean);
  return std::sqrt(var / levels.size());
}

TEST(MusicianControls, AtTheirDefaultsTheOutputIsTheSameBytes) {
  TempDir dir;
  const Sound voice = VoiceSound(2.0);
  const Sound carrier = Music(2 * kRate, 2, kRate, 4);
  WriteSound(dir / "mod.wav", voice, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  WriteSound(dir / "car.wav", carrier, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const std::vector<std::string> six = {dir / "mod.wav", dir / "car.wav", "1024", "124", "32"};
  auto run = [&](std::vector<std::string> options, const std::string& out) {
    for (const std::string& a : six) options.push_back(a);
    options.push_back(dir / out);
    const Outcome r = RunVocoder(options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadBytes(dir / out);
  };
  const std::string plain = run({}, "plain.wav");
  EXPECT_EQ(run({"--dry", "0", "--output-gain", "0", "--envelope-time", "0"}, "defaults.wav"),
            plain);
  EXPECT_EQ(run({"--output-gain=-0.0"}, "zero.wav"), plain);
  EXPECT_NE(run({"--output-gain", "-1"}, "quieter.wav"), plain);
}

// Output Gain moves the level by its dB (the level match follows the voice before it); Dry at
// 100 is the carrier as it came in and at 40 the two mixed in their shares; Envelope Time
// smooths the level's moves, more the longer it is, and gives the same bytes run after run.
TEST(MusicianControls, EachControlDoesWhatItSays) {
  TempDir dir;
  const Sound voice = VoiceSound(3.0);
  const Sound carrier = Music(4 * kRate, 2, kRate, 6);
  const Sound plain = RenderWithVocoder(dir, voice, carrier, 1024, 124, 32);
  ASSERT_EQ(plain.frames(), voice.frames());
  const long from = kRate / 2;  // past the level match's start
  for (double gain : {-12.0, -6.0, 3.0}) {
    SCOPED_TRACE(gain);
    const Sound out = RenderWithVocoder(dir, voice, carrier, 1024, 124, 32,
                                        {"--output-gain", std::to_string(gain)});
    EXPECT_NEAR(RmsDb(out, from) - RmsDb(plain, from), gain, 0.1);
  }

  Sound heard{2, kRate, {}};  // the carrier over the voice's length, as the output holds it
  heard.samples.assign(carrier.samples.begin(), carrier.samples.begin() + plain.samples.size());
  const Sound dry = RenderWithVocoder(dir, voice, carrier, 1024, 124, 32, {"--dry", "100"});
  EXPECT_LE(MaxDifferenceLsb(dry, Quantised16(heard)), 1.0);
  Sound blend = plain;
  for (size_t j = 0; j < blend.samples.size(); ++j) {
    blend.samples[j] = 0.6f * plain.samples[j] + 0.4f * heard.samples[j];
  }
  const Sound mixed = RenderWithVocoder(dir, voice, carrier, 1024, 124, 32, {"--dry", "40"});
  EXPECT_LE(MaxDifferenceLsb(mixed, Quantised16(blend)), 2.0);

  double swing = LevelSwing(plain, from);
  for (const char* ms : {"60", "250"}) {
    SCOPED_TRACE(ms);
    const Sound smooth =
        RenderWithVocoder(dir, voice, carrier, 1024, 124, 32, {"--envelope-time", ms});
    const double smoother = LevelSwing(smooth, from);
    EXPECT_LT(smoother, 0.8 * swing) << "the level swings " << smoother << " dB against " << swing;
    swing = smoother;
    EXPECT_TRUE(RenderWithVocoder(dir, voice, carrier, 1024, 124, 32, {"--envelope-time", ms})
                    .samples == smooth.samples);
  }
}

}  // namespace
}  // namespace orvane::engine::enginetest
