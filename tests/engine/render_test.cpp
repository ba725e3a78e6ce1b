// Renders through the real vocoder binary, on small signals generated here.
#include "engine/render.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/bands.h"
#include "dsp/tail.h"
#include "engine/arguments.h"
#include "engine/streams.h"
#include "test_support.h"

namespace orvane::engine {
namespace {

using dsp::BandEdges;
using dsp::BinCount;
using dsp::kOutputCeiling;

using enginetest::MaxDifferenceLsb;
using enginetest::Outcome;
using enginetest::Quantised16;
using enginetest::ReadSound;
using enginetest::RunProgram;
using enginetest::RunVocoder;
using enginetest::Sound;
using enginetest::TempDir;
using enginetest::VocoderPath;
using enginetest::WriteSound;

struct Knobs {
  int length, overlap, bands;
};

std::vector<std::string> Args(const std::string& mod, const std::string& car, const Knobs& k,
                              const std::string& out) {
  return {mod, car, std::to_string(k.length), std::to_string(k.overlap), std::to_string(k.bands),
          out};
}

// Renders and returns the output; the run must succeed.
Sound Render(const TempDir& dir, const Sound& mod, const Sound& car, const Knobs& k,
             SF_INFO* info = nullptr) {
  WriteSound(dir / "mod.wav", mod);
  WriteSound(dir / "car.wav", car);
  const Outcome r = RunVocoder(Args(dir / "mod.wav", dir / "car.wav", k, dir / "out.wav"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return ReadSound(dir / "out.wav", info);
}

TEST(Render, AFileVocodedWithItselfComesBackCloseToItselfInStepAndAtItsLevel) {
  // Every output comes from the gains: a file vocoded with itself gets, band by band, its own
  // energy back, so each gain is close to one but not one (the modulator is measured through a
  // window of its own; a stereo file's mono mix has less energy wherever its sides differ).
  // What comes back is the file at the level of its mix; in mono, in step with the file (a shift
  // of a few samples would leave most of it in the difference), 10 dB or more above the
  // difference where the chunks are long enough to hold a voice's harmonics apart.
  const Knobs settings[] = {{1024, 124, 32}, {256, 0, 16}, {4096, 512, 128}, {256, 512, 128},
                            {3000, 124, 32}, {16, 8, 9},   {2048, 1024, 1}};
  const Sound mono = Quantised16(enginetest::Music(30000, 1));
  const Sound stereo = Quantised16(enginetest::Music(30000, 2, 44100, 9));
  for (const Knobs& k : settings) {
    for (const Sound* s : {&mono, &stereo}) {
      SCOPED_TRACE(std::to_string(k.length) + "/" + std::to_string(k.overlap) + "/" +
                   std::to_string(k.bands) + (s->channels == 2 ? " stereo" : " mono"));
      TempDir dir;
      WriteSound(dir / "x.wav", *s);
      const Outcome r = RunVocoder(Args(dir / "x.wav", dir / "x.wav", k, dir / "out.wav"));
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const Sound out = ReadSound(dir / "out.wav");
      ASSERT_EQ(out.frames(), s->frames());
      ASSERT_EQ(out.channels, s->channels);
      // The output has the level of the modulator, the file's mono mix; scaled to the file's
      // level, it is the file but for what the gains change.
      double mix = 0.0, signal = 0.0, output = 0.0, both = 0.0;
      for (long t = 0; t < out.frames(); ++t) {
        double m = 0.0;
        for (int c = 0; c < out.channels; ++c) {
          const double x = s->at(t, c), y = out.at(t, c);
          m += x / out.channels;
          signal += x * x;
          output += y * y;
          both += x * y;
        }
        mix += m * m;
      }
      EXPECT_NEAR(10.0 * std::log10(output / out.channels / mix), 0.0, 1.0);
      const double scale = both / output;
      const double difference = signal - 2.0 * scale * both + scale * scale * output;
      if (out.channels == 1 && k.length >= 256) {
        EXPECT_LT(10.0 * std::log10(difference / signal), -10.0);
      }
    }
  }
}

// Keeps every frame it is given, interleaved.
class KeepingSink : public FrameSink {
 public:
  explicit KeepingSink(int channels) : channels_(channels) {}
  void Write(const float* const* rows, int64_t frames) override {
    for (int64_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels_; ++c) samples.push_back(rows[c][i]);
    }
  }
  std::vector<float> samples;

 private:
  int channels_;
};

TEST(Render, GivesTheSameFramesWhateverTheNumberOfProcessors) {
  // Batches are vocoded on as many threads as there are processors to spare (up to a few), in
  // whatever order the threads take them, and completed in order: one processor or all of them
  // must make no difference to a single sample. Long enough for dozens of batches.
  TempDir dir;
  WriteSound(dir / "mod.wav", enginetest::Music(300000, 1, 44100, 4));
  WriteSound(dir / "car.wav", enginetest::Noise(100000, 2, 0.9));
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  const Knobs settings[] = {{256, 16, 16}, {1024, 124, 32}, {4096, 512, 128}};
  for (const Knobs& k : settings) {
    SCOPED_TRACE(std::to_string(k.length));
    auto render = [&](const cpu_set_t& processors) {
      EXPECT_EQ(sched_setaffinity(0, sizeof(processors), &processors), 0);
      auto mod = InputFile::Open(dir / "mod.wav");
      auto car = InputFile::Open(dir / "car.wav");
      KeepingSink sink(2);
      const int64_t frames = engine::Render(*mod, *car, {k.length, k.overlap, k.bands}, sink);
      EXPECT_EQ(frames, 300000);
      sched_setaffinity(0, sizeof(all), &all);
      return sink.samples;
    };
    const std::vector<float> alone = render(one);
    ASSERT_EQ(alone.size(), 600000u);
    EXPECT_TRUE(alone == render(all));
  }
}

TEST(Render, SilenceInTheModulatorGivesSilence) {
  TempDir dir;
  const Sound out = Render(dir, enginetest::Silence(20000, 1), enginetest::Noise(20000, 2, 0.8),
                           Knobs{1024, 124, 32});
  ASSERT_EQ(out.frames(), 20000);
  for (float v : out.samples) ASSERT_EQ(v, 0.0f);
}

// The share of a signal's energy between two frequencies, over its whole length.
double EnergyShare(const Sound& s, double low_hz, double high_hz) {
  const int n = static_cast<int>(s.frames());
  std::vector<float> x(n);
  for (int t = 0; t < n; ++t) x[t] = s.at(t, 0);
  std::vector<fftwf_complex> spectrum(n / 2 + 1);
  fftwf_plan p = fftwf_plan_dft_r2c_1d(n, x.data(), spectrum.data(), FFTW_ESTIMATE);
  fftwf_execute(p);
  fftwf_destroy_plan(p);
  double inside = 0.0, all = 0.0;
  for (int k = 0; k <= n / 2; ++k) {
    const double e = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
    const double hz = static_cast<double>(k) * s.rate / n;
    all += e;
    if (hz >= low_hz && hz < high_hz) inside += e;
  }
  return all > 0.0 ? inside / all : 0.0;
}

TEST(Render, ASineInTheModulatorPassesTheCarrierOnlyInItsBand) {
  struct Case {
    Knobs knobs;
    double near_hz;  // the sine sits at the middle of the band holding this frequency
  };
  const Case cases[] = {
      {{1024, 124, 32}, 1000.0}, {{4096, 512, 128}, 3000.0}, {{256, 0, 16}, 5000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.near_hz);
    const int rate = 44100;
    const std::vector<int> edges =
        BandEdges(BinCount(c.knobs.length), c.knobs.bands, c.knobs.length, rate);
    const double bin_hz = static_cast<double>(rate) / c.knobs.length;
    int band = 0;
    while (edges[band + 1] * bin_hz <= c.near_hz) ++band;
    ASSERT_GE(edges[band + 1] - edges[band], 4) << "a band wide enough to hold the sine";
    const double low = edges[band] * bin_hz, high = edges[band + 1] * bin_hz;
    const double hz = (low + high) / 2;

    TempDir dir;
    const Sound out =
        Render(dir, enginetest::Sine(44100, hz, 0.5), enginetest::Noise(44100, 1, 0.5), c.knobs);
    // The band itself, and a margin of a bin for the slopes at its edges.
    EXPECT_GT(EnergyShare(out, low - bin_hz, high + bin_hz), 0.95)
        << "band " << low << " .. " << high << " Hz";
    // And the level follows the modulator's: the sine's energy, not the noise's.
    double energy = 0.0;
    for (float v : out.samples) energy += static_cast<double>(v) * v;
    const double sine_energy = 0.5 * 0.5 * 0.5 * out.frames();
    EXPECT_NEAR(energy / sine_energy, 1.0, 0.35);
  }
}

struct Shape {
  const char* what;
  long mod_frames;
  int mod_channels, mod_rate;
  long car_frames;
  int car_channels, car_rate;
  long out_frames;
};

TEST(Render, OutputLastsAsLongAsTheModulatorWithTheCarriersRateAndChannels) {
  const Shape cases[] = {
      {"mono carrier", 30000, 1, 44100, 30000, 1, 44100, 30000},
      {"stereo carrier, stereo modulator", 30000, 2, 44100, 40000, 2, 44100, 30000},
      {"carrier shorter than the modulator", 50000, 1, 44100, 3000, 2, 44100, 50000},
      {"modulator at 22050 Hz", 11025, 1, 22050, 44100, 2, 44100, 22050},
      {"modulator at 48000 Hz", 48000, 1, 48000, 20000, 1, 32000, 32000},
      {"six-channel carrier", 10000, 1, 44100, 10000, 6, 44100, 10000},
      {"a one-frame modulator", 1, 1, 44100, 100, 1, 44100, 1},
  };
  for (const Shape& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SF_INFO info = {};
    const Sound out = Render(dir, enginetest::Music(c.mod_frames, c.mod_channels, c.mod_rate),
                             enginetest::Noise(c.car_frames, c.car_channels, 0.5, c.car_rate),
                             {1024, 124, 32}, &info);
    EXPECT_EQ(out.frames(), c.out_frames);
    EXPECT_EQ(info.channels, c.car_channels);
    EXPECT_EQ(info.samplerate, c.car_rate);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  }
}

TEST(Render, AShorterCarrierRepeatsFromItsStart) {
  // The same modulator over a short carrier and over that carrier written out as the engine
  // repeats it: whole the first time, and every later pass from where the crossfade at the loop
  // point left off. Away from the crossfades the vocoder sees the same carrier both times, so
  // the two outputs match there, but for the slow level match, which hears the outputs differ
  // at the loop points. A carrier of one block or less is kept in memory; a longer one is read
  // again from the file.
  const int fade = static_cast<int>(std::lround(kLoopCrossfade * 44100));
  const int chunk = 1024;
  for (long carrier_frames : {3000L, 20000L}) {
    SCOPED_TRACE(carrier_frames);
    TempDir dir;
    const Sound car = Quantised16(enginetest::Music(carrier_frames, 1, 44100, 4));
    Sound repeated = car;
    std::vector<long> loops;
    while (repeated.samples.size() < 70000) {
      loops.push_back(static_cast<long>(repeated.samples.size()));
      repeated.samples.insert(repeated.samples.end(), car.samples.begin() + fade,
                              car.samples.end());
    }
    repeated.samples.resize(70000);
    // Quiet enough that the limiter, whose recovery would carry a difference on, does nothing.
    const Sound mod = Quantised16(enginetest::Noise(70000, 1, 0.05));
    const Sound out = Render(dir, mod, car, {chunk, 124, 32});
    const Sound whole = Render(dir, mod, repeated, {chunk, 124, 32});
    ASSERT_EQ(out.frames(), mod.frames());
    double error = 0.0, signal = 0.0;
    for (long t = 0; t < mod.frames(); ++t) {
      bool near_a_loop = false;
      for (long loop : loops)
        near_a_loop = near_a_loop || (t > loop - fade - 2 * chunk && t < loop + 2 * chunk);
      if (near_a_loop) continue;
      const double d = out.at(t, 0) - whole.at(t, 0);
      error += d * d;
      signal += static_cast<double>(whole.at(t, 0)) * whole.at(t, 0);
    }
    ASSERT_GT(signal, 0.0);
    // (A carrier repeated from anywhere else leaves as much in the difference as in either.)
    EXPECT_LT(10.0 * std::log10(error / signal), -20.0);
  }
}

TEST(Render, AModulatorAtAnotherRateIsConvertedInStep) {
  // The same band-limited signal at 22050 Hz as the modulator and at 44100 Hz as the carrier:
  // converted and aligned, the two match, every gain is close to one and the output is close
  // to the carrier (a modulator converted to another rate, or out of step, has its tones
  // elsewhere, and the output next to nothing of the carrier's).
  auto tones = [](long frames, int rate) {
    Sound s{1, rate, std::vector<float>(frames)};
    for (long t = 0; t < frames; ++t) {
      const double time = static_cast<double>(t) / rate;
      s.samples[t] = static_cast<float>(0.2 * std::sin(2 * M_PI * 440 * time) +
                                        0.15 * std::sin(2 * M_PI * 1250 * time + 1) +
                                        0.1 * std::sin(2 * M_PI * 3300 * time + 2));
    }
    return s;
  };
  TempDir dir;
  const Sound car = tones(44100, 44100);
  const Sound out = Render(dir, tones(22050, 22050), car, {1024, 124, 32});
  ASSERT_EQ(out.frames(), car.frames());
  double error = 0.0, signal = 0.0;
  for (long t = 2048; t < car.frames() - 2048; ++t) {
    const double d = out.at(t, 0) - car.at(t, 0);
    error += d * d;
    signal += static_cast<double>(car.at(t, 0)) * car.at(t, 0);
  }
  EXPECT_LT(error / signal, 5e-3);  // better than 23 dB
}

TEST(Render, ReadsEveryCommonKindOfInput) {
  struct Format {
    const char* what;
    int format;
    double step;  // the input's quantisation, in 16-bit steps
  };
  const Format formats[] = {
      {"8-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 256},
      {"16-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
      {"24-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},
      {"32-bit float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
      {"WAVE_FORMAT_EXTENSIBLE", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1},
      {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
      {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
  };
  const Sound music = enginetest::Music(20000, 2);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    WriteSound(dir / "x.snd", music, f.format);
    // What the file holds, as libsndfile reads it, stored as float: the engine must read the
    // same samples from either, as modulator and as carrier.
    WriteSound(dir / "stored.wav", ReadSound(dir / "x.snd"), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Outcome r =
        RunVocoder(Args(dir / "x.snd", dir / "x.snd", {1024, 124, 32}, dir / "o.wav"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Outcome stored =
        RunVocoder(Args(dir / "stored.wav", dir / "stored.wav", {1024, 124, 32}, dir / "s.wav"));
    ASSERT_EQ(stored.exit_code, 0) << stored.err;
    const Sound out = ReadSound(dir / "o.wav");
    ASSERT_EQ(out.frames(), music.frames());
    EXPECT_EQ(out.samples, ReadSound(dir / "s.wav").samples);
  }
}

TEST(Render, WritesSixteenBitWavWhateverTheNameAndClipsInsteadOfWrapping) {
  TempDir dir;
  // A float file far beyond full scale, vocoded with itself.
  Sound loud = enginetest::Sine(30000, 300.0, 4.0);
  WriteSound(dir / "loud.wav", loud, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  const Outcome r =
      RunVocoder(Args(dir / "loud.wav", dir / "loud.wav", {1024, 124, 32}, dir / "vocoder.tmp"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  SF_INFO info = {};
  const Sound out = ReadSound(dir / "vocoder.tmp", &info);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(out.frames(), loud.frames());
  float peak = 0.0f;
  for (long t = 0; t < out.frames(); ++t) {
    const float x = loud.at(t, 0), y = out.at(t, 0);
    if (std::fabs(x) > 1.0f) {
      ASSERT_GE(x * y, 0.0f) << "wrapped at frame " << t;
    }
    peak = std::max(peak, std::fabs(y));
  }
  EXPECT_GT(peak, 0.85f);
  EXPECT_LE(peak, kOutputCeiling + 0.5f / 32768);  // rounded to 16 bits
}

TEST(Render, TreatsNonNumbersAsSilenceAndHoldsHugeValuesInFloatFiles) {
  // Found by the fuzz target: a NaN or an infinity in a float file spread through the
  // transforms of its chunks and left a hole in the output.
  TempDir dir;
  const Sound plain = enginetest::Music(20000, 2);
  Sound holes = plain;
  Sound zeros = plain;
  for (size_t i : {1000u, 5001u, 30001u}) {
    holes.samples[i] = std::nanf("");
    zeros.samples[i] = 0.0f;
  }
  Sound huge = plain;
  huge.samples[5001] = INFINITY;
  huge.samples[9000] = -INFINITY;
  huge.samples[15000] = 3e38f;
  const int f = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  WriteSound(dir / "holes.wav", holes, f);
  WriteSound(dir / "zeros.wav", zeros, f);
  WriteSound(dir / "huge.wav", huge, f);
  WriteSound(dir / "noise.wav", enginetest::Noise(20000, 2, 0.5));
  auto render = [&](const std::string& mod, const std::string& car) {
    const Outcome r = RunVocoder(Args(dir / mod, dir / car, {1024, 124, 32}, dir / "out.wav"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadSound(dir / "out.wav");
  };
  // A NaN is a silent sample, on either side.
  EXPECT_EQ(render("holes.wav", "noise.wav").samples, render("zeros.wav", "noise.wav").samples);
  EXPECT_EQ(render("noise.wav", "holes.wav").samples, render("noise.wav", "zeros.wav").samples);
  // Huge values are loud, not holes: no stretch of a chunk's length falls silent.
  for (const auto& [mod, car] : {std::pair{"huge.wav", "noise.wav"}, {"noise.wav", "huge.wav"}}) {
    SCOPED_TRACE(std::string(mod) + " through " + car);
    const Sound out = render(mod, car);
    ASSERT_EQ(out.frames(), 20000);
    long silent = 0, longest = 0;
    for (long t = 0; t < out.frames(); ++t) {
      silent = out.at(t, 0) == 0.0f && out.at(t, 1) == 0.0f ? silent + 1 : 0;
      longest = std::max(longest, silent);
    }
    EXPECT_LT(longest, 100);
  }
}

TEST(Render, SaysNothingOnAQuietRunAndShowsHelpAndVersion) {
  TempDir dir;
  WriteSound(dir / "x.wav", enginetest::Music(5000, 1));
  const Outcome quiet =
      RunVocoder(Args(dir / "x.wav", dir / "x.wav", {1024, 124, 32}, dir / "o.wav"));
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, "");  // no progress line when standard error is not a terminal
  const Outcome limited =
      RunVocoder(Args(dir / "x.wav", dir / "x.wav", {256, 512, 128}, dir / "o.wav"));
  EXPECT_EQ(limited.exit_code, 0);
  EXPECT_EQ(limited.err, "vocoder: CHUNK_OVERLAP: limited to half the chunk length: 512 -> 128\n");

  const Outcome help = RunVocoder({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("MODULATOR CARRIER CHUNK_LENGTH CHUNK_OVERLAP BAND_COUNT OUTPUT"),
            std::string::npos);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);
  const Outcome version = RunVocoder({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("vocoder (Orvane) ", 0), 0u) << version.out;
}

TEST(Render, HelpVersionAndUsageNameTheProgramAsItWasStarted) {
  // Installed, the engine is orvane-vocoder on the PATH, a link to libexec's vocoder: its help,
  // version, usage line and every message show the name the user typed.
  TempDir dir;
  const std::string link = dir / "orvane-vocoder";
  ASSERT_EQ(symlink(VocoderPath().c_str(), link.c_str()), 0);
  struct Case {
    std::string program;
    std::string name;
  };
  for (const Case& c : {Case{link, "orvane-vocoder"}, Case{VocoderPath(), "vocoder"}}) {
    SCOPED_TRACE(c.program);
    const Outcome help = RunProgram(c.program, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: " + c.name + " MODULATOR CARRIER", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("\n  or:  " + c.name + " --help | --version\n"), std::string::npos)
        << help.out;
    const Outcome version = RunProgram(c.program, {"--version"});
    EXPECT_EQ(version.out.rfind(c.name + " (Orvane) ", 0), 0u) << version.out;
    const Outcome usage = RunProgram(c.program, {"a.wav"});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.err.rfind(c.name + ": usage: " + c.name + " MODULATOR", 0), 0u) << usage.err;
    EXPECT_NE(usage.err.find("\n" + c.name + ": expected 6 arguments, got 1"), std::string::npos)
        << usage.err;
    // Every message begins with that name: a failed run's too.
    const Outcome failed =
        RunProgram(c.program, {dir / "gone.wav", dir / "synth.wav", "1024", "124", "32",
                               dir / "out.wav"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(enginetest::LastLine(failed.err), c.name + ": " + (dir / "gone.wav") + " cannot be found")
        << failed.err;
  }
}

}  // namespace
}  // namespace orvane::engine
