// The DSP's parts: the bands, the windows, the limiter and the tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/bands.h"
#include "dsp/level.h"
#include "dsp/limiter.h"
#include "dsp/settings.h"
#include "dsp/tail.h"
#include "dsp/vocoder.h"
#include "dsp/windows.h"

namespace orvane::dsp {
namespace {

struct BandCase {
  int length, bands;
  double rate;
};

TEST(BandEdges, CoverEveryBinWithBandsAsWideAsThereIsRoomFor) {
  const BandCase cases[] = {{1024, 32, 44100}, {256, 16, 44100},    {4096, 128, 44100},
                            {16, 9, 44100},    {16, 1, 44100},      {3000, 32, 22050},
                            {256, 129, 8000},  {65536, 128, 48000}, {1024, 2, 44100},
                            {512, 200, 44100}, {64, 33, 100}};
  for (const BandCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.bands));
    const int bins = BinCount(c.length);
    const std::vector<int> e = BandEdges(bins, c.bands, c.length, c.rate);
    ASSERT_EQ(e.size(), static_cast<size_t>(c.bands) + 1);
    EXPECT_EQ(e.front(), 0);
    EXPECT_EQ(e.back(), bins);
    // No band is narrower than the ear's critical band at its lower edge, in whole bins, as far
    // as there is room for it.
    const double bin_hz = c.rate / c.length;
    const int room = std::max(1, bins / c.bands);
    for (int b = 0; b + 1 < c.bands; ++b) {
      const int critical = static_cast<int>(std::lround(CriticalBandwidth(e[b] * bin_hz) / bin_hz));
      EXPECT_GE(e[b + 1] - e[b], std::clamp(critical, 1, room)) << "band " << b;
    }
    EXPECT_GE(e[c.bands] - e[c.bands - 1], 1);
  }
}

TEST(BandEdges, SpreadEvenlyOnALogarithmicScale) {
  // Few bands over many bins, so that none is held at the critical bandwidth: every edge above
  // the first is the same ratio above the one before, up to rounding to whole bins.
  const int length = 65536;
  const double rate = 44100;
  const std::vector<int> e = BandEdges(BinCount(length), 16, length, rate);
  const double bin_hz = rate / length;
  EXPECT_NEAR(e[1] * bin_hz, kLowestEdgeHz, bin_hz);
  const double ratio = std::pow(rate / 2 / kLowestEdgeHz, 1.0 / 15);
  for (int b = 2; b < 16; ++b) {
    EXPECT_NEAR(static_cast<double>(e[b]) / e[b - 1], ratio, 0.01) << "edge " << b;
  }
}

TEST(Windows, CrossfadeCopiesSumToOneAndTheRootsMakeTheCrossfade) {
  const int cases[][2] = {{1024, 124}, {256, 128}, {3000, 187}, {17, 8}, {16, 1}, {4096, 512}};
  for (const auto& c : cases) {
    const int n = c[0], overlap = c[1], hop = n - overlap;
    SCOPED_TRACE(std::to_string(n) + "/" + std::to_string(overlap));
    const std::vector<float> w = Crossfade(n, overlap);
    const std::vector<float> r = RootCrossfade(n, overlap);
    // Every sample of a long stretch is covered by one or two shifted copies.
    for (int t = n; t < 4 * n; ++t) {
      double sum = 0.0;
      for (int start = t - t % hop - 4 * hop; start <= t; start += hop) {
        if (t - start < n) sum += w[t - start];
      }
      ASSERT_NEAR(sum, 1.0, 1e-6) << "at " << t;
    }
    for (int j = 0; j < n; ++j) ASSERT_NEAR(r[j] * r[j], w[j], 1e-6);
  }
}

// Runs an interleaved signal through the limiter in calls of `block` frames and returns the
// output, interleaved and aligned with the input (the delay removed).
std::vector<float> Limit(const std::vector<float>& in, int channels, int block) {
  Limiter limiter(channels, kOutputCeiling, 4410.0, block);
  const size_t frames = in.size() / channels;
  const size_t padded = (frames + Limiter::kDelay + block) / block * block;
  std::vector<std::vector<float>> rows(channels, std::vector<float>(padded, 0.0f));
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) rows[c][f] = in[f * channels + c];
  }
  std::vector<float> out(padded * channels);
  std::vector<const float*> from(channels);
  for (size_t f = 0; f < padded; f += block) {
    for (int c = 0; c < channels; ++c) from[c] = rows[c].data() + f;
    const float* const* limited = limiter.Process(from.data(), block);
    for (int i = 0; i < block; ++i) {
      for (int c = 0; c < channels; ++c) out[(f + i) * channels + c] = limited[c][i];
    }
  }
  out.erase(out.begin(), out.begin() + static_cast<long>(Limiter::kDelay) * channels);
  out.resize(in.size());
  return out;
}

TEST(Limiter, PassesEverythingWithinTheCeilingUnchanged) {
  std::vector<float> in(2 * 20000);
  std::mt19937 random(2);
  std::uniform_real_distribution<float> u(-kOutputCeiling, kOutputCeiling);
  for (float& v : in) v = u(random);
  in[100] = kOutputCeiling;
  in[101] = -kOutputCeiling;
  for (int block : {7, 900, 32}) EXPECT_EQ(Limit(in, 2, block), in) << "block " << block;
}

TEST(Limiter, CatchesTheSmallestOvershoot) {
  // Found by the fuzz target: an overshoot smaller than the step at which the recovery ends
  // slipped through.
  for (float over : {1.00002f, 1.0001f, 1.5f, 1000.0f}) {
    SCOPED_TRACE(over);
    const float peak = over * kOutputCeiling;
    std::vector<float> in(3 * 2000, 0.25f);
    in[3 * 1000 + 2] = peak;
    in[3 * 1500] = -peak;
    for (float v : Limit(in, 3, 900)) ASSERT_LE(std::fabs(v), kOutputCeiling);
  }
}

TEST(Limiter, HoldsLoudPassagesWithinTheCeilingWithoutSteps) {
  // A sine that swells to four times full scale and back, in stereo with a quieter right side.
  const int frames = 44100;
  std::vector<float> in(2 * frames);
  for (int t = 0; t < frames; ++t) {
    const double swell = 0.5 + 3.5 * std::sin(M_PI * t / frames);
    const float v = static_cast<float>(swell * std::sin(2.0 * M_PI * 220.0 * t / 44100));
    in[2 * t] = v;
    in[2 * t + 1] = 0.5f * v;
  }
  const std::vector<float> out = Limit(in, 2, 900);
  double worst_ratio_jump = 0.0;
  double previous_gain = 1.0;
  for (int t = 0; t < frames; ++t) {
    for (int c = 0; c < 2; ++c) {
      const float x = in[2 * t + c], y = out[2 * t + c];
      ASSERT_LE(std::fabs(y), kOutputCeiling) << "frame " << t;
      if (x != 0.0f) {
        ASSERT_GE(y / x, 0.0f) << "the sign is kept at frame " << t;
      }
    }
    // The gain, read off the left channel where it is well defined, moves smoothly.
    if (std::fabs(in[2 * t]) > 0.05f) {
      const double gain = out[2 * t] / in[2 * t];
      worst_ratio_jump = std::max(worst_ratio_jump, std::fabs(gain - previous_gain));
      previous_gain = gain;
    }
    // Both channels get the same gain, so the image stays where it was.
    if (std::fabs(in[2 * t]) > 0.05f) {
      ASSERT_NEAR(out[2 * t + 1], 0.5f * out[2 * t], 1e-5) << "frame " << t;
    }
  }
  EXPECT_LT(worst_ratio_jump, 0.02);
  // The loudest stretch is brought close to the ceiling, not far below it.
  float peak = 0.0f;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.9f * kOutputCeiling);
}

// Vocodes and finishes `frames` frames of a voice-like modulator over a two-channel carrier in
// batches of `blocks` blocks, as the file render does, and returns the left channel's output.
std::vector<float> RenderInBatches(int length, int overlap, int bands, int blocks, long frames) {
  const Vocoder vocoder(length, overlap, bands, 2, 44100.0, 3, blocks);
  Vocoder::Workspace workspace(vocoder);
  Tail tail(vocoder, 44100.0);
  const int lead = vocoder.latency();
  const int span = vocoder.span();
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  auto sample = [&](int stream, long t) {
    if (stream == 0) {  // bursts of noise, a word at a time
      return (t / 5000) % 3 == 2 ? 0.0f : 0.3f * noise(random) * std::sin(t * 0.0011f);
    }
    const float phase = std::fmod(t * (stream == 1 ? 110.0f : 165.0f) / 44100.0f, 1.0f);
    return 0.4f * (2.0f * phase - 1.0f);
  };
  std::vector<std::vector<float>> in(3, std::vector<float>(lead + span, 0.0f));
  std::vector<std::vector<float>> out(2, std::vector<float>(span + lead, 0.0f));
  std::vector<const float*> inputs(3);
  std::vector<float*> outputs(2);
  std::vector<float> left;
  for (long start = 0; static_cast<long>(left.size()) < frames; start += span) {
    for (int s = 0; s < 3; ++s) {
      std::copy(in[s].end() - lead, in[s].end(), in[s].begin());
      for (int j = 0; j < span; ++j) in[s][lead + j] = sample(s, start + j);
      inputs[s] = in[s].data();
    }
    for (int c = 0; c < 2; ++c) outputs[c] = out[c].data();
    const Vocoder::Batch told = vocoder.Process(inputs.data(), outputs.data(), workspace);
    const float* const* limited = tail.Finish(outputs.data(), told.block_energies);
    left.insert(left.end(), limited[0], limited[0] + span);
  }
  left.resize(frames);
  return left;
}

// The level match's measure of a stereo output does not depend on how the output is cut into
// blocks: two channels whose levels swing apart (one loud while the other is quiet, in turn) come
// to the same gain in steps of 96 frames, as the live path takes them, as in blocks of 8192, as
// the file render does (each channel's energy was weighted by itself per block: steps weighed the
// louder channel more, and the live path came out 0.3 dB quieter than the file).
TEST(LevelMatch, TheGainIsTheSameWhateverTheBlocks) {
  constexpr int kRate = 48000;
  const long frames = 8 * kRate;
  std::vector<float> left(frames), right(frames), modulator(frames);
  std::mt19937 random(3);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  for (long t = 0; t < frames; ++t) {
    const double swing = 0.5 + 0.5 * std::sin(2 * M_PI * 5.0 * t / kRate);
    left[t] = static_cast<float>(0.2 * swing) * gauss(random);
    right[t] = static_cast<float>(0.2 * (1.0 - swing)) * gauss(random);
    modulator[t] = 0.1f * gauss(random);
  }
  auto gain_after = [&](int block) {
    dsp::LevelMatch level(2, 3.0 * kRate);
    std::vector<float> l = left, r = right;
    for (long t = 0; t + block <= frames; t += block) {
      float* rows[2] = {l.data() + t, r.data() + t};
      double energy = 0.0;
      for (int j = 0; j < block; ++j) energy += double(modulator[t + j]) * modulator[t + j];
      level.Process(rows, block, energy);
    }
    return level.gain();
  };
  const double steps = 20.0 * std::log10(gain_after(96));
  const double blocks = 20.0 * std::log10(gain_after(8192));
  EXPECT_NEAR(steps, blocks, 0.05);
}

TEST(Tail, GivesTheSameFramesWhateverTheBlocksPerBatch) {
  // The level is matched block by block and the limiter streams, so batches of one, two or
  // four blocks (fewer hand-overs between threads) make the very same output.
  struct Case {
    int length, overlap, bands;
  };
  for (const Case c : {Case{1024, 124, 32}, Case{4096, 512, 128}, Case{256, 0, 16}}) {
    SCOPED_TRACE(std::to_string(c.length) + "/" + std::to_string(c.overlap));
    const long frames = 120000;
    const std::vector<float> one = RenderInBatches(c.length, c.overlap, c.bands, 1, frames);
    double energy = 0.0;
    for (float v : one) energy += v * v;
    ASSERT_GT(energy, 1.0);
    for (int blocks : {2, 4}) {
      EXPECT_EQ(RenderInBatches(c.length, c.overlap, c.bands, blocks, frames), one)
          << blocks << " blocks";
    }
  }
}

}  // namespace
}  // namespace orvane::dsp
