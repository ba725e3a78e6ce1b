// The engine's parts: the transforms planned ahead, the streams read from the files, the output.
#include <fftw3.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <random>
#include <vector>

#include "dsp/transforms.h"
#include "engine/arguments.h"
#include "engine/output_file.h"
#include "engine/plan_ahead.h"
#include "engine/render.h"
#include "engine/streams.h"
#include "engine/texts.h"
#include "test_support.h"

namespace orvane::engine {
namespace {

using dsp::Transforms;
using dsp::TransformsFor;

TEST(Transforms, PlannedAheadOrOnDemandTheyGoThereAndBack) {
  // 1024 has built-in wisdom, 3000 and 17 have none; a planning started ahead for one length
  // must not be handed out for another.
  struct Case {
    int ahead, length;
  };
  for (const Case& c : {Case{1024, 1024}, Case{3000, 3000}, Case{1024, 17}, Case{0, 3000}}) {
    SCOPED_TRACE(std::to_string(c.ahead) + " ahead, " + std::to_string(c.length) + " asked");
    if (c.ahead > 0) PlanTransformsAhead(c.ahead);
    const std::shared_ptr<const Transforms> t = TransformsFor(c.length);
    ASSERT_EQ(t->length(), c.length);
    const int n = c.length;
    float* x = fftwf_alloc_real(n);
    float* back = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    std::mt19937 random(n);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < n; ++i) x[i] = u(random);
    fftwf_execute_dft_r2c(t->forward(), x, spectrum);
    // Bin 1 against the definition.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i) {
      re += x[i] * std::cos(2.0 * M_PI * i / n);
      im -= x[i] * std::sin(2.0 * M_PI * i / n);
    }
    EXPECT_NEAR(spectrum[1][0], re, 1e-3);
    EXPECT_NEAR(spectrum[1][1], im, 1e-3);
    fftwf_execute_dft_c2r(t->inverse(), spectrum, back);
    for (int i = 0; i < n; ++i) ASSERT_NEAR(back[i] / n, x[i], 1e-5) << "sample " << i;
    fftwf_free(x);
    fftwf_free(back);
    fftwf_free(spectrum);
  }
}

TEST(CarrierStream, CrossfadesWhereItLoopsSoTheLoopHasNoStep) {
  // A sine that stops half way through a cycle: repeated as it is, every loop point is a jump
  // from its crest to zero. Kept in memory (short) or read again from the file (long), and read
  // in calls of any size, the stream must move no faster at a loop point than the sine does.
  for (long frames : {5000L, 30000L}) {
    for (int call : {999, 4096}) {
      SCOPED_TRACE(std::to_string(frames) + " frames, calls of " + std::to_string(call));
      enginetest::TempDir dir;
      const double hz = 44100.0 / (frames / 10.5);
      enginetest::WriteSound(dir / "c.wav", enginetest::Sine(frames, hz, 0.5),
                             SF_FORMAT_WAV | SF_FORMAT_FLOAT);
      auto file = InputFile::Open(dir / "c.wav");
      const long needed = 4 * frames;
      CarrierStream stream(*file, needed);
      std::vector<float> out(needed);
      for (long done = 0; done < needed; done += call) {
        float* row = out.data() + done;
        stream.Read(&row, static_cast<int>(std::min<long>(call, needed - done)));
      }
      const double fastest = 0.5 * 2.0 * M_PI * hz / 44100.0;  // the sine's steepest step
      for (long t = 1; t < needed; ++t) {
        ASSERT_LE(std::fabs(out[t] - out[t - 1]), 1.2 * fastest) << "at " << t;
      }
    }
  }
}

TEST(ModulatorStream, ConvertsTheRateFarBeyondSixteenBitsAndKeepsTheLength) {
  // Tones below every Nyquist frequency here, and from a 48 or 96 kHz file one above the
  // carrier's (23 kHz), which must go: read at the carrier's rate in calls of an odd size, the
  // stream is the same tones sampled at that rate within -125 dB, some 30 dB under a 16-bit
  // step (libsamplerate's medium sinc, which lets part of 23 kHz fold down to 21.1 kHz, is at
  // -120 to -122 dB from 48 and 96 kHz), and it lasts the file's length times the ratio,
  // rounded.
  auto tones = [](double time, bool above) {
    double v = 0.2 * std::sin(2 * M_PI * 440 * time) + 0.15 * std::sin(2 * M_PI * 3300 * time + 1) +
               0.1 * std::sin(2 * M_PI * 9000 * time + 2);
    return above ? v + 0.2 * std::sin(2 * M_PI * 23000 * time) : v;
  };
  struct Case {
    int from, to;
  };
  for (const Case c : {Case{48000, 44100}, Case{22050, 44100}, Case{44100, 48000},
                       Case{96000, 44100}}) {
    SCOPED_TRACE(std::to_string(c.from) + " Hz to " + std::to_string(c.to) + " Hz");
    const long frames = c.from * 3 / 2;
    enginetest::Sound in{1, c.from, std::vector<float>(frames)};
    for (long t = 0; t < frames; ++t) {
      in.samples[t] = static_cast<float>(tones(static_cast<double>(t) / c.from, c.from > 46000));
    }
    enginetest::TempDir dir;
    enginetest::WriteSound(dir / "m.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    auto file = InputFile::Open(dir / "m.wav");
    ModulatorStream stream(*file, c.to);
    const long expected = std::lround(static_cast<double>(frames) * c.to / c.from);
    EXPECT_EQ(stream.expected(), expected);
    std::vector<float> out(expected + 5000);
    long got = 0;
    for (int n; (n = stream.Read(out.data() + got, 777)) > 0;) got += n;
    EXPECT_EQ(got, expected);
    double error = 0.0, signal = 0.0;
    for (long t = c.to / 10; t < expected - c.to / 10; ++t) {
      const double want = tones(static_cast<double>(t) / c.to, false);
      error += (out[t] - want) * (out[t] - want);
      signal += want * want;
    }
    EXPECT_LT(10.0 * std::log10(error / signal), -125.0);
  }
}


TEST(OutputFile, RoundsToTheNearestStepAndClipsInEveryChannelCount) {
  // Eight samples at a time go through vector code and the rest one by one; both must follow
  // one rule: to the nearest 16-bit step, half a step away from zero, held at the ends, and a
  // NaN is silence.
  const float step = 1.0f / 32768.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    int pcm;
  };
  const Case cases[] = {{0.0f, 0},
                        {-0.0f, 0},
                        {0.5f * step, 1},
                        {-0.5f * step, -1},
                        {0.49f * step, 0},
                        {1.5f * step, 2},
                        {-2.5f * step, -3},
                        {0.25f, 8192},
                        {1.0f, 32767},
                        {-1.0f, -32768},
                        {32766.5f * step, 32767},
                        {1.5f, 32767},
                        {-1.5f, -32768},
                        {inf, 32767},
                        {-inf, -32768},
                        {nan, 0},
                        {-0.3f, -9830},
                        {0.7f, 22938},
                        {1e-9f, 0}};
  const int count = static_cast<int>(std::size(cases));
  for (int channels : {1, 2, 3}) {
    for (int frames : {5, 8, 45}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) + " frames");
      // Frame t of channel c holds case (t * channels + c) % count, so every case meets every
      // position in the vector and the tail.
      std::vector<std::vector<float>> rows(channels, std::vector<float>(frames));
      std::vector<const float*> from;
      for (int c = 0; c < channels; ++c) {
        for (int t = 0; t < frames; ++t) rows[c][t] = cases[(t * channels + c) % count].value;
        from.push_back(rows[c].data());
      }
      enginetest::TempDir dir;
      OutputFile out(dir / "o.wav", channels, 44100, frames);
      out.Write(from.data(), frames);
      out.Commit();
      SF_INFO info = {};
      SNDFILE* f = sf_open((dir / "o.wav").c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr);
      std::vector<short> pcm(static_cast<size_t>(frames) * channels);
      ASSERT_EQ(sf_readf_short(f, pcm.data(), frames), frames);
      sf_close(f);
      for (int t = 0; t < frames; ++t) {
        for (int c = 0; c < channels; ++c) {
          const Case& k = cases[(t * channels + c) % count];
          ASSERT_EQ(pcm[static_cast<size_t>(t) * channels + c], k.pcm)
              << "frame " << t << " channel " << c << " value " << k.value;
        }
      }
    }
  }
}

TEST(OutputFile, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
  // The file system refuses the output's growth past 64 KiB (the limit on file size does that
  // without a small disk). The file is written on a thread of its own; its failure must still
  // reach the caller, and the temporary file must go.
  enginetest::TempDir dir;
  std::string reason;
  try {
    const support::FileSizeLimit limit(64 * 1024);
    OutputFile out(dir / "o.wav", 2, 44100, 400000);
    std::vector<float> left(4000, 0.25f), right(4000, -0.25f);
    const float* rows[] = {left.data(), right.data()};
    for (int i = 0; i < 100; ++i) out.Write(rows, 4000);  // 1.6 MB in all
    out.Commit();
  } catch (const FileError& e) {
    reason = e.reason();
  }
  EXPECT_EQ(reason.rfind(texts::kEngineWriteFailed, 0), 0u) << reason;
  EXPECT_TRUE(enginetest::Names(dir.path()).empty());
}

}  // namespace
}  // namespace orvane::engine
