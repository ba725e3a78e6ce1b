// The figures over music-like carriers: how much of the voice's own waveform is in the output
// (on every carrier), how well the output follows the voice over music, and whether the
// carrier's stereo image stays as it was.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench.h"

namespace quality {

namespace {

// The largest |correlation| of an output channel's waveform with the modulator's, both kept to
// 4-8 kHz: where a voice's hiss is, and where an engine that lets the voice through would show.
double HissBleed(const Sound& out, const Sound& mod) {
  const Sound m = BandPass(mod, 4000.0, 8000.0);
  const Sound o = BandPass(out, 4000.0, 8000.0);
  double worst = 0.0;
  for (const auto& row : o.ch) worst = std::max(worst, std::fabs(WaveCorrelation(row, m.ch[0])));
  return worst;
}

// Per octave (centres 125 Hz .. 8 kHz): the correlation of the left and right channels, and the
// octave's power; and the side's power over the mid's in dB over the whole sound.
struct Image {
  std::vector<double> correlation, power;
  double side_over_mid = 0.0;
};
Image ImageOf(const Sound& s) {
  Image image;
  for (double hz = 125.0; hz <= 8000.0; hz *= 2.0) {
    const Sound band = BandPass(s, hz / std::sqrt(2.0), hz * std::sqrt(2.0));
    image.correlation.push_back(WaveCorrelation(band.ch[0], band.ch[1]));
    image.power.push_back(Rms(band) * Rms(band));
  }
  double mid = 0.0, side = 0.0;
  for (int64_t i = 0; i < s.frames(); ++i) {
    const double m = 0.5 * (s.ch[0][i] + s.ch[1][i]), d = 0.5 * (s.ch[0][i] - s.ch[1][i]);
    mid += m * m;
    side += d * d;
  }
  image.side_over_mid = PowerDb(side) - PowerDb(mid);
  return image;
}

// The carrier as long as the output, repeated as the engine repeats it (near enough for its
// image).
Sound Stretched(const Sound& car, int64_t frames) {
  Sound s;
  s.rate = car.rate;
  for (const auto& row : car.ch) {
    std::vector<float> out(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) out[i] = row[i % row.size()];
    s.ch.push_back(std::move(out));
  }
  return s;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> HissPairs() {
  std::vector<std::string> carriers(std::begin(kLevelCarriers), std::end(kLevelCarriers));
  carriers.insert(carriers.end(), {"dark", "hard-left"});
  carriers.insert(carriers.end(), std::begin(kMusicCarriers), std::end(kMusicCarriers));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* v : {"male", "female", "sibilant"}) {
    for (const std::string& c : carriers) pairs.emplace_back(v, c);
  }
  return pairs;
}

// The voice's hiss in the output: at most 0.15 on every carrier, synthetic and music-like. And
// the clarity over music: the median over the voices and the music carriers, above the best
// figures heard from other vocoders at the long chunks (info elsewhere).
void Bench::Music(const Setting& s) {
  for (const auto& [v, c] : HissPairs()) {
    const Sound* out = Output(Pair(v, c, s));
    if (out == nullptr) continue;
    const double r = HissBleed(*out, Input(v));
    report_.Add("hiss bleed", s.Name(), v + " / " + c, Fixed(r, 3), "<= 0.15", 0.15 - r);
  }
  std::vector<double> correlations, intelligibility;
  for (const char* v : kMusicVoices) {
    for (const char* c : kMusicCarriers) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      const double r =
          MeanCorrelation(BandEnvelopes(*out, kClarityEdges, kFrame10ms), ModEnvelopes(v), 0, 16);
      const double stoi = Stoi(Input(v), *out);
      correlations.push_back(r);
      intelligibility.push_back(stoi);
      report_.Info("music clarity", s.Name(), std::string(v) + " / " + c,
                   Fixed(r, 3) + " (STOI " + Fixed(stoi, 3) + ")");
    }
  }
  const std::string what = "median of " + std::to_string(correlations.size()) + " pairs";
  auto judge = [&](const char* figure, double median, double long_bound, double few_bound) {
    const double bound =
        s.Name() == "4096/512/128" ? long_bound : s.Name() == "2048/0/8" ? few_bound : 0.0;
    if (bound > 0.0) {
      report_.Add(figure, s.Name(), what, Fixed(median, 3), "> " + Fixed(bound, 3),
                  median - bound - 1e-9);
    } else {
      report_.Info(figure, s.Name(), what, Fixed(median, 3));
    }
  };
  judge("music clarity", Median(correlations), 0.763, 0.795);
  judge("music STOI", Median(intelligibility), 0.735, 0.807);
  // The male voice over the sawtooth chord: above the best figure heard from other vocoders at
  // 2048/0/8 (info elsewhere).
  if (const Sound* out = Output(Pair("male", "saw-mono", s))) {
    const double stoi = Stoi(Input("male"), *out);
    if (s.Name() == "2048/0/8") {
      report_.Add("STOI", s.Name(), "male / saw-mono", Fixed(stoi, 3), "> 0.789", stoi - 0.789 - 1e-9);
    } else {
      report_.Info("STOI", s.Name(), "male / saw-mono", Fixed(stoi, 3));
    }
  }
}

// The stereo carriers' image through the engine: per octave the output's L/R correlation
// within 0.08 of the carrier's (over the octaves where the output is within 30 dB of its
// loudest), and the near-mono drum stem's side over mid within 6 dB of the carrier's.
void Bench::Image(const Setting& s) {
  for (const char* v : {"male", "room-male"}) {
  for (const char* c : {"saw-stereo", "jazz", "strings", "drums", "waltz"}) {
    const Sound* out = Output(Pair(v, c, s));
    if (out == nullptr || out->channels() != 2) continue;
    const quality::Image after = ImageOf(*out);
    const quality::Image before = ImageOf(Stretched(Input(c), out->frames()));
    const double loudest = *std::max_element(after.power.begin(), after.power.end());
    double worst = 0.0, at = 0.0;
    for (size_t k = 0; k < after.power.size(); ++k) {
      if (after.power[k] < loudest * 1e-3) continue;
      const double d = after.correlation[k] - before.correlation[k];
      if (std::fabs(d) > std::fabs(worst)) {
        worst = d;
        at = 125.0 * std::pow(2.0, static_cast<double>(k));
      }
    }
    report_.Add("image", s.Name(), std::string(v) + " / " + c + ": L/R correlation per octave",
                Fixed(worst, 2, true) + " at " + Fixed(at, 0) + " Hz", "|x| <= 0.08",
                0.08 - std::fabs(worst));
    const double d = after.side_over_mid - before.side_over_mid;
    const std::string value = Fixed(d, 1, true) + " dB (carrier " +
                              Fixed(before.side_over_mid, 1, true) + " dB)";
    if (std::string(c) == "drums") {
      report_.Add("image", s.Name(), std::string(v) + " / drums: side over mid", value,
                  "|x| <= 6 dB", 6.0 - std::fabs(d));
    } else {
      report_.Info("image", s.Name(), std::string(v) + " / " + c + ": side over mid", value);
    }
  }
  }
}

}  // namespace quality
