// The engine against the FFT work that any chunked FFT vocoder has to do.
//
// BM_FftLowerBound: for 60 seconds at 44.1 kHz, one forward transform of the modulator and one
// forward and one inverse transform per carrier channel for every chunk (FFTW, single
// precision, plans made once), plus one pass over all input samples. Nothing else: no reading,
// no writing, no band work.
//
// BM_RenderInProcess: the engine's Render over the same length, from WAV files in a temporary
// folder into a sink that drops the frames: the engine's work less process start and output.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dsp/vocoder.h"
#include "engine/render.h"

namespace {

using orvane::dsp::FftwBuffer;

constexpr int kRate = 44100;
constexpr int64_t kFrames = 60LL * kRate;

// Arguments of every case: chunk length, overlap, carrier channels.
void Settings(benchmark::internal::Benchmark* b) {
  for (int channels : {2, 1}) {
    b->Args({1024, 124, channels});
    b->Args({256, 0, channels});
    b->Args({4096, 512, channels});
  }
  b->Unit(benchmark::kMillisecond);
}

void BM_FftLowerBound(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  const int overlap = static_cast<int>(state.range(1));
  const int channels = static_cast<int>(state.range(2));
  const int hop = length - overlap;
  const int64_t chunks = (kFrames + hop - 1) / hop;
  const int bins = length / 2 + 1;

  std::vector<float> samples(static_cast<size_t>(kFrames) * (1 + channels));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  for (float& s : samples) s = noise(random);

  FftwBuffer<float> in(static_cast<float*>(fftwf_malloc(sizeof(float) * length)));
  FftwBuffer<float> out(static_cast<float*>(fftwf_malloc(sizeof(float) * length)));
  FftwBuffer<fftwf_complex> spectrum(
      static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins)));
  for (int i = 0; i < length; ++i) in[i] = samples[i];
  fftwf_plan forward = fftwf_plan_dft_r2c_1d(length, in.get(), spectrum.get(), FFTW_ESTIMATE);
  fftwf_plan inverse = fftwf_plan_dft_c2r_1d(length, spectrum.get(), out.get(), FFTW_ESTIMATE);

  for (auto _ : state) {
    float sum = 0.0f;
    for (float s : samples) sum += s;
    benchmark::DoNotOptimize(sum);
    for (int64_t m = 0; m < chunks; ++m) {
      fftwf_execute(forward);
      for (int c = 0; c < channels; ++c) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
      }
      benchmark::DoNotOptimize(out[0]);
    }
  }
  state.counters["chunks"] = static_cast<double>(chunks);
  fftwf_destroy_plan(forward);
  fftwf_destroy_plan(inverse);
}
BENCHMARK(BM_FftLowerBound)->Apply(Settings);

// Drops every frame.
class NullSink : public orvane::engine::FrameSink {
 public:
  void Write(const float* const* rows, int64_t frames) override {
    benchmark::DoNotOptimize(rows[0][0]);
    frames_ += frames;
  }
  int64_t frames_ = 0;
};

// Writes `channels` channels of 16-bit WAV: a noise burst under a syllable-rate envelope for the
// modulator, a sawtooth chord for the carrier.
std::string WriteSource(const std::string& path, int channels, bool voice) {
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> block(4096 * channels);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const double freqs[] = {110.0, 138.6, 164.8};
  for (int64_t t0 = 0; t0 < kFrames; t0 += 4096) {
    const int n = static_cast<int>(std::min<int64_t>(4096, kFrames - t0));
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(t0 + i) / kRate;
      for (int c = 0; c < channels; ++c) {
        double v = 0.0;
        if (voice) {
          const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4.0 * t);
          v = 0.4 * envelope * noise(random);
        } else {
          for (double f0 : freqs) {
            const double phase = std::fmod(t * f0 * (1.0 + 0.003 * c), 1.0);
            v += 0.25 * (2.0 * phase - 1.0);
          }
        }
        block[i * channels + c] = static_cast<float>(v);
      }
    }
    sf_writef_float(f, block.data(), n);
  }
  sf_close(f);
  return path;
}

void BM_RenderInProcess(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const int channels = static_cast<int>(state.range(2));
  const std::string mod = WriteSource((folder / "voice.wav").string(), 1, true);
  const std::string car = WriteSource((folder / "synth.wav").string(), channels, false);
  orvane::dsp::Settings settings;
  settings.chunk_length = static_cast<int>(state.range(0));
  settings.chunk_overlap = std::max(static_cast<int>(state.range(1)),
                                    settings.chunk_length / 16);  // as the command line raises it
  for (auto _ : state) {
    auto m = orvane::engine::InputFile::Open(mod);
    auto c = orvane::engine::InputFile::Open(car);
    NullSink sink;
    orvane::engine::Render(*m, *c, settings, sink);
    benchmark::DoNotOptimize(sink.frames_);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RenderInProcess)->Apply(Settings);

}  // namespace

BENCHMARK_MAIN();
