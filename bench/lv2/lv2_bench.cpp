// The LV2 plugin's cost in real time: CPU time per second of audio at 48 kHz, stereo, in blocks
// of 64 frames, through the lilv host of the tests, as a fraction of one core, with the most
// CPU time a single block took against the block's own time (a block that takes longer is an
// xrun; measured in CPU time, so a machine busy with other work does not count). Usage:
//
//   lv2_bench [SECONDS]     (default 60 seconds of audio per setting, three runs each)
//
// The modulator is a syllable-like voice (harmonics under two formants, then a hiss), the carrier
// a band-limited sawtooth chord; the figures barely depend on the sound.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "tests/lv2/host.h"
#include "tests/support/test_voice.h"

namespace {

using orvane::lv2test::Host;
using orvane::lv2test::Planar;

constexpr int kRate = 48000;
constexpr int kBlock = 64;

double Seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// The test voice with a steady hiss between its vowels.
std::vector<float> Voice(long frames) {
  orvane::testsupport::VoiceShape shape;
  shape.rate = kRate;
  shape.highest_hz = 1e9;
  shape.most_harmonics = 29;
  shape.hiss = orvane::testsupport::VoiceShape::Hiss::kWhite;
  shape.hiss_level = 0.02;
  return orvane::testsupport::TestVoice(shape, frames);
}

Planar Chord(long frames) {
  Planar p;
  p.rows.assign(2, std::vector<float>(frames));
  for (int c = 0; c < 2; ++c) {
    for (double root : {110.0, 130.8, 164.8}) {
      const double hz = root * (1.0 + 0.004 * c);
      for (int h = 1; hz * h < 20000.0; ++h) {
        const double step = 2 * M_PI * hz * h / kRate;
        for (long t = 0; t < frames; ++t) {
          p.rows[c][t] += static_cast<float>(0.1 / h * std::sin(step * t));
        }
      }
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const long frames = static_cast<long>(seconds * kRate) / kBlock * kBlock;
  if (frames <= 0) {
    std::fprintf(stderr, "usage: lv2_bench [SECONDS]\n");
    return 2;
  }
  const std::vector<float> voice = Voice(frames);
  const Planar carrier = Chord(frames);
  std::vector<float> left(kBlock), right(kBlock);
  float* out[2] = {left.data(), right.data()};
  struct Setting {
    int length, overlap, bands;
    bool turned = false;  // Chunk Length turned between this and 4096 every second
    double dry = 0.0, gain = 0.0, envelope = 0.0;  // the musician's controls
  };
  std::printf("%.0f s of audio per run, 48 kHz stereo, blocks of %d frames (%.3f ms)\n", seconds,
              kBlock, 1e3 * kBlock / kRate);
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, f) != nullptr) std::printf("load average: %s", line);
    std::fclose(f);
  }
  for (const Setting s :
       {Setting{1024, 124, 32}, Setting{4096, 512, 128}, Setting{256, 124, 32, true},
        Setting{1024, 124, 32, false, 30, -6, 100}, Setting{112, 56, 16}}) {
    std::vector<double> loads, worst_blocks;
    for (int run = 0; run < 3; ++run) {
      Host host(orvane::lv2test::kStereoUri, kRate);
      if (!host.ok()) {
        std::fprintf(stderr, "lv2_bench: %s\n", host.error().c_str());
        return 1;
      }
      host.Set("chunk_length", s.length);
      host.Set("chunk_overlap", s.overlap);
      host.Set("band_count", s.bands);
      host.Set("dry", s.dry);
      host.Set("output_gain", s.gain);
      host.Set("envelope_time", s.envelope);
      host.Activate();  // outside the audio thread, as a host does it
      // The audio thread's calls only (run() and the worker's responses), not the worker's
      // work, which a host does on another thread.
      double cpu = 0.0, worst = 0.0, block = 0.0, entered = 0.0;
      host.on_audio_thread = [&](bool in) {
        if (in) {
          entered = Seconds(CLOCK_THREAD_CPUTIME_ID);
        } else {
          block += Seconds(CLOCK_THREAD_CPUTIME_ID) - entered;
        }
      };
      for (long t = 0; t < frames; t += kBlock) {
        if (s.turned) host.Set("chunk_length", (t / kRate) % 2 == 0 ? s.length : 4096);
        const float* in[2] = {carrier.rows[0].data() + t, carrier.rows[1].data() + t};
        block = 0.0;
        host.Run(voice.data() + t, in, out, kBlock);
        cpu += block;
        worst = std::max(worst, block);
      }
      loads.push_back(cpu / (static_cast<double>(frames) / kRate));
      worst_blocks.push_back(worst);
    }
    std::sort(loads.begin(), loads.end());
    std::sort(worst_blocks.begin(), worst_blocks.end());
    std::printf(
        "%d/%d/%d%s%s: %.2f %% of one core (min %.2f, max %.2f); longest block %.3f ms (median "
        "of the runs' longest; %.1f %% of a block's time)\n",
        s.length, s.overlap, s.bands, s.turned ? " and 4096 in turn every second" : "",
        s.dry != 0 || s.gain != 0 || s.envelope != 0 ? ", dry 30 %, gain -6 dB, envelope 100 ms" : "",
        100 * loads[1], 100 * loads[0], 100 * loads[2],
        1e3 * worst_blocks[1], 100 * worst_blocks[1] / (static_cast<double>(kBlock) / kRate));
  }
  return 0;
}
