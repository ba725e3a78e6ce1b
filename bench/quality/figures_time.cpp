// The figures of time: zipper, loop, clarity, consonants over a dark carrier, bleed, latency and
// pre-echo.
#include <algorithm>
#include <numbers>
#include <cmath>
#include <string>
#include <vector>

#include "bench.h"

namespace quality {

namespace {

// Envelope correlation of the output with the modulator (clarity), with the engine as it was
// before its sound was reworked: the floor no later engine may fall below. Per setting, voice
// and carrier.
struct Baseline {
  const char* setting;
  const char* voice;
  const char* carrier;
  double correlation;
};
const Baseline kClarityBaseline[] = {
#include "clarity_baseline.inc"
};

}  // namespace

// The positive log-spectral flux folded at the engine's hop, against the same figure at decoy
// periods of 0.87 to 1.13 hops (those within 3 % of the hop left out, where a fold still lines up
// with it over a short file): how far over the decoys' median, and (in `stray`) how far the
// decoys themselves reach over it, what chance alone gives.
double ZipperExcess(const Sound& out, int hop, double* stray) {
  const int bins = std::clamp(static_cast<int>(std::lround(hop / 16.0)), 8, 64);
  const std::vector<double> flux = SpectralFlux(out);
  const double at_hop = FoldedPeakDb(flux, hop, bins);
  std::vector<double> decoys;
  for (int percent = 87; percent <= 113; ++percent) {
    if (std::abs(percent - 100) <= 3) continue;
    decoys.push_back(FoldedPeakDb(flux, hop * percent / 100.0, bins));
  }
  const double chance = Median(decoys);
  *stray = *std::max_element(decoys.begin(), decoys.end()) - chance;
  return at_hop - chance;
}

// The zipper under the level carriers: no more than 1 dB over the decoys' median.
void Bench::Zipper(const Setting& s, int hop) {
  for (const char* v : {"male", "female"}) {
    for (const char* c : kLevelCarriers) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      double stray = 0.0;
      const double excess = ZipperExcess(*out, hop, &stray);
      report_.Add("zipper", s.Name(), std::string(v) + " / " + c + " (hop " + std::to_string(hop) + ")",
          Fixed(excess, 2, true) + " dB (decoys up to " + Fixed(stray, 2, true) + ")",
          "<= 1 dB over decoys", 1.0 - excess);
    }
  }
}

// A 1 s carrier repeated under a 5.5 s steady modulator: the power above 12 kHz in the 20 ms
// around the loop points over that in the 20 ms windows elsewhere (50 ms or more from a loop
// point and from the ends), each side's mean: at most 1 dB. A single window strays by a dB or so
// from the median even with no loop at all (the info lines), so the loop points are taken
// together; the worst one alone is printed for information.
void Bench::Loop(const Setting& s) {
  const Sound* out = Output(Pair("steady", "loop", s));
  const Sound* unlooped = Output(Pair("steady", "unlooped", s));
  if (out == nullptr) return;
  const int64_t period = Input("loop").frames();
  const int64_t half = kFrame10ms;
  const int64_t clear = 5 * kFrame10ms;
  // The energy above 12 kHz of the 20 ms windows around the loop points, and of those 50 ms or
  // more from every loop point and from the ends, of one render.
  struct Windows {
    std::vector<double> at_loops, elsewhere;
  };
  auto windows = [&](const Sound& render) {
    const std::vector<double> hf = PowerAbove(render, 12000.0);
    auto energy = [&](int64_t centre) {
      double sum = 0.0;
      for (int64_t i = centre - half; i < centre + half; ++i) sum += hf[i];
      return sum;
    };
    const int64_t n = static_cast<int64_t>(hf.size());
    std::vector<int64_t> loops;
    for (int64_t p = period; p + clear < n; p += period) loops.push_back(p);
    Windows w;
    for (int64_t centre = clear; centre + clear < n; centre += 2 * half) {
      bool near = false;
      for (int64_t p : loops) near = near || std::llabs(centre - p) < clear;
      if (!near) w.elsewhere.push_back(energy(centre));
    }
    for (int64_t p : loops) w.at_loops.push_back(energy(p));
    return w;
  };
  auto mean = [](const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / v.size();
  };
  const Windows looped = windows(*out);
  const double db = PowerDb(mean(looped.at_loops)) - PowerDb(mean(looped.elsewhere));
  report_.Add("loop", s.Name(),
              "steady / loop (" + std::to_string(looped.at_loops.size()) + " loop points)",
              Fixed(db, 2, true) + " dB", "<= 1 dB", 1.0 - db);
  // Against the same windows of a render whose carrier does not loop (a pad made long): at most
  // 1.5 dB more at the loop points at 1024/124/32 (info elsewhere).
  if (unlooped != nullptr) {
    const Windows plain = windows(*unlooped);
    const double against =
        db - (PowerDb(mean(plain.at_loops)) - PowerDb(mean(plain.elsewhere)));
    if (s.Name() == "1024/124/32") {
      report_.Add("loop", s.Name(), "steady / loop against steady / unlooped",
                  Fixed(against, 2, true) + " dB", "<= 1.5 dB", 1.5 - against);
    } else {
      report_.Info("loop", s.Name(), "steady / loop against steady / unlooped",
                   Fixed(against, 2, true) + " dB");
    }
  }
  const double typical = Median(looped.elsewhere);
  const double worst = *std::max_element(looped.at_loops.begin(), looped.at_loops.end());
  report_.Info("loop", s.Name(), "steady / loop: worst loop point over the median window",
       Fixed(PowerDb(worst) - PowerDb(typical), 2, true) + " dB");
  std::vector<double> spread;
  for (double e : looped.elsewhere) spread.push_back(PowerDb(e) - PowerDb(typical));
  std::sort(spread.begin(), spread.end());
  report_.Info("loop", s.Name(), "steady / loop: 95th percentile window elsewhere over the median",
       Fixed(spread[spread.size() * 95 / 100], 2, true) + " dB");
}

namespace {

std::vector<double> LogBandEdges(double low, double high, int bands) {
  std::vector<double> edges(bands + 1);
  for (int b = 0; b <= bands; ++b)
    edges[b] = low * std::pow(high / low, static_cast<double>(b) / bands);
  return edges;
}
}  // namespace

const std::vector<double> kClarityEdges = LogBandEdges(100.0, 8000.0, 16);

const std::vector<std::vector<double>>& Bench::ModEnvelopes(const std::string& voice) {
  auto it = envelopes_.find(voice);
  if (it == envelopes_.end()) {
    it = envelopes_.emplace(voice, BandEnvelopes(Input(voice), kClarityEdges, kFrame10ms)).first;
  }
  return it->second;
}

double MeanCorrelation(const std::vector<std::vector<double>>& a,
                       const std::vector<std::vector<double>>& b, int first, int last) {
  double sum = 0.0;
  for (int k = first; k < last; ++k) sum += Correlation(a[k], b[k]);
  return sum / (last - first);
}

// The mean over 16 log bands (100 Hz to 8 kHz) of the correlation of the output's and the
// modulator's 10 ms band envelopes: not below the engine's before its sound was reworked.
void Bench::Clarity(const Setting& s) {
  for (const char* v : {"male", "female"}) {
    for (const char* c : {"saw-mono", "saw-stereo", "white"}) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      const double r =
          MeanCorrelation(BandEnvelopes(*out, kClarityEdges, kFrame10ms), ModEnvelopes(v), 0, 16);
      const std::string what = std::string(v) + " / " + c;
      const Baseline* base = nullptr;
      for (const Baseline& b : kClarityBaseline) {
        if (s.Name() == b.setting && std::string(v) == b.voice && std::string(c) == b.carrier) {
          base = &b;
        }
      }
      if (base == nullptr) {
        report_.Info("clarity", s.Name(), what, Fixed(r, 3));
      } else {
        // Compared as printed, to three decimals.
        report_.Add("clarity", s.Name(), what, Fixed(r, 3), ">= " + Fixed(base->correlation, 3),
            std::round(r * 1000.0) / 1000.0 - base->correlation + 1e-9);
      }
    }
  }
}

// A carrier low-passed steeply at 3 kHz: the output's share of its energy in 4-8 kHz within 4 dB
// of the modulator's, and the envelope correlation of the clarity bands centred in 4-8 kHz at
// least 0.8.
void Bench::Dark(const Setting& s) {
  int first = -1, last = 0;
  for (int b = 0; b + 1 < static_cast<int>(kClarityEdges.size()); ++b) {
    const double centre = std::sqrt(kClarityEdges[b] * kClarityEdges[b + 1]);
    if (centre >= 4000.0 && centre <= 8000.0) {
      if (first < 0) first = b;
      last = b + 1;
    }
  }
  for (const char* v : kDarkVoices) {
    const Sound* out = Output(Pair(v, "dark", s));
    if (out == nullptr) continue;
    const Sound& mod = Input(v);
    auto share = [&](const Sound& x) {
      const std::vector<double> p = LongTermSpectrum(x, mod.frames());
      return PowerDb(BandPower(p, x.rate, 4000, 8000)) -
             PowerDb(BandPower(p, x.rate, 0, x.rate / 2.0 + 1));
    };
    const double db = share(*out) - share(mod);
    const std::string what = std::string(v) + " / dark";
    report_.Add("dark 4-8k share", s.Name(), what, Fixed(db, 1, true) + " dB", "|x| <= 4 dB",
        4.0 - std::fabs(db));
    const double r = MeanCorrelation(BandEnvelopes(*out, kClarityEdges, kFrame10ms),
                                     ModEnvelopes(v), first, last);
    report_.Add("dark 4-8k corr", s.Name(), what, Fixed(r, 3), ">= 0.8", r - 0.8);
    // For reading: the same bands under a carrier with plenty of energy there, where gains alone
    // make the output and the chunks' time resolution limits the figure.
    if (const Sound* bright = Output(Pair(v, "white", s))) {
      const double rb = MeanCorrelation(BandEnvelopes(*bright, kClarityEdges, kFrame10ms),
                                        ModEnvelopes(v), first, last);
      report_.Info("dark 4-8k corr", s.Name(), std::string(v) + " / white (bright, for comparison)",
           Fixed(rb, 3));
    }
  }
}

// For reading: how much of the modulator's own waveform is in the output (the largest |Pearson
// correlation| of an output channel with the modulator). A carrier shaped by gains shares no
// waveform with the modulator; whatever an engine passes of the modulator itself shows here.
void Bench::Bleed(const Setting& s) {
  const std::pair<const char*, const char*> pairs[] = {{"male", "saw-stereo"},
                                                       {"male", "white"},
                                                       {"female", "saw-mono"},
                                                       {"male", "dark"},
                                                       {"sibilant", "dark"}};
  for (const auto& [v, c] : pairs) {
    const Sound* out = Output(Pair(v, c, s));
    if (out == nullptr) continue;
    const std::vector<double> mod(Input(v).ch[0].begin(), Input(v).ch[0].end());
    double worst = 0.0;
    for (const auto& row : out->ch) {
      worst =
          std::max(worst, std::fabs(Correlation(std::vector<double>(row.begin(), row.end()), mod)));
    }
    report_.Info("bleed", s.Name(), std::string(v) + " / " + c, Fixed(worst, 3));
  }
}

// 20 ms tone bursts (1 kHz) in the modulator over a steady 1 kHz carrier: the mean, over the
// bursts, of the output's power centroid less the modulator's, within 0.5 ms. A chunked vocoder
// moves each burst's energy towards the middle of the chunk that holds it, by up to half a hop
// either way, so the bursts' starts step evenly through one hop, 8 samples apart: the mean of
// those shifts is then zero to within 4 samples (0.1 ms) for any engine without latency.
void Bench::Latency(const Setting& s, int hop, bool render) {
  constexpr int kBurst = 2 * kFrame10ms;
  constexpr int kRate = 44100;
  const int bursts = std::max(16, (hop + 7) / 8);
  // Far enough apart that no chunk holds two bursts, nor reaches from one window into the next.
  const int reach = s.length + kBurst;
  const int spacing = (2 * reach + kBurst + hop - 1) / hop * hop;
  std::vector<int64_t> starts;
  for (int k = 0; k < bursts; ++k) {
    starts.push_back(reach + static_cast<int64_t>(k) * spacing +
                     (static_cast<int64_t>(k) * hop + hop / 2) / bursts);
  }
  const std::string mod_path =
      dir_ + "/bursts_" + std::to_string(s.length) + "_" + std::to_string(hop) + ".wav";
  const std::string car_path =
      dir_ + "/tone_" + std::to_string(s.length) + "_" + std::to_string(hop) + ".wav";
  const int64_t frames = starts.back() + spacing;
  Render& r = Want(mod_path, car_path, s, "bursts+tone");
  auto tone = [](int64_t i) {
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
  };
  if (render) {
    Sound mod;
    mod.rate = kRate;
    mod.ch.assign(1, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    for (int64_t start : starts) {
      for (int i = 0; i < kBurst; ++i) {
        // Raised-cosine edges of 2 ms.
        const double edge = std::min({1.0, i / 88.0, (kBurst - 1 - i) / 88.0});
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * edge);
        mod.ch[0][start + i] = static_cast<float>(w) * tone(start + i);
      }
    }
    WriteSound(mod_path, mod);
    Sound car;
    car.rate = kRate;
    car.ch.assign(1, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    for (int64_t i = 0; i < frames; ++i) car.ch[0][i] = tone(i);
    WriteSound(car_path, car);
    return;
  }
  const Sound* out = Output(r);
  if (out == nullptr) return;
  const Sound& mod = ByPath(mod_path);
  auto centroid = [&](const Sound& x, int64_t start) {
    double sum = 0.0, moment = 0.0;
    for (int64_t i = start + kBurst / 2 - reach; i < start + kBurst / 2 + reach; ++i) {
      double p = 0.0;
      for (const auto& row : x.ch) p += static_cast<double>(row[i]) * row[i];
      sum += p;
      moment += p * static_cast<double>(i);
    }
    return sum > 0.0 ? moment / sum : NAN;
  };
  double lag = 0.0;
  for (int64_t start : starts) lag += centroid(*out, start) - centroid(mod, start);
  const double ms = lag / bursts * 1000.0 / kRate;
  report_.Add("latency", s.Name(), std::to_string(bursts) + " bursts / tone", Fixed(ms, 2, true) + " ms",
      "|x| <= 0.5 ms", 0.5 - std::fabs(ms));
}

// Noise bursts with a sharp start after silence in the modulator, over a steady noise carrier:
// how long before each burst's start the output is already within 20 dB of its level over the
// burst's first 20 ms (its power in 1 ms windows), the median over bursts whose starts step
// through one hop. At most 3 ms at 1024/124/32 (info elsewhere). With `floor` below 0, the
// bursts sit on white noise of that RMS in dBFS, as a recording's floor: at most 3 ms at
// 1024/124/32 and 5 ms at 4096/512/128 (info elsewhere).
void Bench::PreEcho(const Setting& s, int hop, bool render, int floor) {
  constexpr int kRate = 44100;
  constexpr int kBurst = 3 * kFrame10ms;  // 30 ms
  constexpr int kWindow = kRate / 1000;   // 1 ms
  const int bursts = 16;
  const int reach = s.length + kBurst;
  const int spacing = (2 * reach + kBurst + hop - 1) / hop * hop;
  std::vector<int64_t> starts;
  for (int k = 0; k < bursts; ++k) {
    starts.push_back(reach + static_cast<int64_t>(k) * spacing +
                     (static_cast<int64_t>(k) * hop + hop / 2) / bursts);
  }
  const std::string tag = std::to_string(s.length) + "_" + std::to_string(hop);
  const std::string under = floor < 0 ? "_floor" + std::to_string(-floor) : "";
  const std::string mod_path = dir_ + "/onsets_" + tag + under + ".wav";
  const std::string car_path = dir_ + "/steady_" + tag + ".wav";
  const int64_t frames = starts.back() + spacing;
  Render& r = Want(mod_path, car_path, s, "onsets" + under + "+noise");
  if (render) {
    uint32_t seed = 1;
    auto noise = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0);
    };
    Sound mod;
    mod.rate = kRate;
    mod.ch.assign(1, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    for (int64_t start : starts) {
      for (int i = 0; i < kBurst; ++i) mod.ch[0][start + i] = 0.4f * noise();
    }
    if (floor < 0) {
      // Uniform noise in [-a, a) has the RMS a / sqrt(3).
      const float a = static_cast<float>(std::sqrt(3.0) * std::pow(10.0, floor / 20.0));
      uint32_t floor_seed = 7;
      for (float& x : mod.ch[0]) {
        floor_seed = floor_seed * 1664525u + 1013904223u;
        x += a * static_cast<float>(static_cast<int32_t>(floor_seed) / 2147483648.0);
      }
    }
    WriteSound(mod_path, mod);
    if (floor < 0) return;
    Sound car;
    car.rate = kRate;
    car.ch.assign(1, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    for (float& x : car.ch[0]) x = 0.3f * noise();
    WriteSound(car_path, car);
    return;
  }
  const Sound* out = Output(r);
  if (out == nullptr) return;
  auto power = [&](int64_t from) {
    double sum = 0.0;
    for (int64_t i = from; i < from + kWindow; ++i) sum += out->ch[0][i] * out->ch[0][i];
    return sum / kWindow;
  };
  std::vector<double> leads;
  for (int64_t start : starts) {
    double level = 0.0;
    for (int64_t i = start; i < start + 2 * kFrame10ms; ++i) level += out->ch[0][i] * out->ch[0][i];
    level /= 2 * kFrame10ms;
    int64_t first = start;
    for (int64_t t = start - s.length; t < start; ++t) {
      if (power(t) >= level * 0.01) {
        first = t;
        break;
      }
    }
    // The window that first reaches the level is counted from its end.
    leads.push_back(std::max<int64_t>(0, start - (first + kWindow)) * 1000.0 / kRate);
  }
  const double ms = Median(leads);
  if (floor < 0) {
    const std::string what =
        std::to_string(bursts) + " noise bursts on a " + std::to_string(floor) + " dBFS floor / noise";
    const double bound =
        s.Name() == "1024/124/32" ? 3.0 : s.Name() == "4096/512/128" ? 5.0 : 0.0;
    if (bound > 0.0) {
      report_.Add("floor pre-echo", s.Name(), what, Fixed(ms, 1) + " ms",
                  "<= " + Fixed(bound, 0) + " ms", bound - ms);
    } else {
      report_.Info("floor pre-echo", s.Name(), what, Fixed(ms, 1) + " ms");
    }
    return;
  }
  const std::string what = std::to_string(bursts) + " noise bursts / noise";
  if (s.Name() == "1024/124/32") {
    report_.Add("pre-echo", s.Name(), what, Fixed(ms, 1) + " ms", "<= 3 ms", 3.0 - ms);
  } else {
    report_.Info("pre-echo", s.Name(), what, Fixed(ms, 1) + " ms");
  }
}

}  // namespace quality
