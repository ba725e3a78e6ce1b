// The figures of level: loudness, peaks, DC, spectral balance, gating, a file vocoded with
// itself, and every output's shape.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench.h"

namespace quality {

// Every render of a setting, for the peaks, DC and output shape.
std::vector<std::pair<std::string, std::string>> MatrixPairs() {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* v : kVoices) {
    for (const char* c : kLevelCarriers) pairs.emplace_back(v, c);
    pairs.emplace_back(v, "hard-left");
    pairs.emplace_back(v, "dual-mono");
  }
  for (const char* v : kDarkVoices) pairs.emplace_back(v, "dark");
  pairs.emplace_back("sibilant", "white");
  pairs.emplace_back("loud", "saw-stereo");
  pairs.emplace_back("loud", "white");
  pairs.emplace_back("steady", "loop");
  pairs.emplace_back("steady", "unlooped");
  return pairs;
}

// Output RMS against the modulator's: within 1 dB. A hard-panned carrier: its sounding channel
// within 1 dB of the same carrier's mono render, the other channel silent (no sample beyond one
// 16-bit step).
void Bench::Level(const Setting& s) {
  for (const char* v : kVoices) {
    const double mod = Rms(Input(v));
    for (const char* c : kLevelCarriers) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      const double db = AmplitudeDb(Rms(*out)) - AmplitudeDb(mod);
      report_.Add("level", s.Name(), std::string(v) + " / " + c, Fixed(db, 2, true) + " dB", "|x| <= 1 dB",
          1.0 - std::fabs(db));
    }
    const Sound* mono = Output(Pair(v, "saw-mono", s));
    const Sound* panned = Output(Pair(v, "hard-left", s));
    if (mono == nullptr || panned == nullptr || panned->channels() != 2) continue;
    const double db = AmplitudeDb(Rms(*panned, 0)) - AmplitudeDb(Rms(*mono));
    report_.Add("level", s.Name(), std::string(v) + " / hard-left: left vs mono render",
        Fixed(db, 2, true) + " dB", "|x| <= 1 dB", 1.0 - std::fabs(db));
    const double silent = Peak(*panned, 1) * 32768.0;
    report_.Add("level", s.Name(), std::string(v) + " / hard-left: right peak", Fixed(silent, 0) + " LSB",
        "<= 1 LSB", 1.0 - silent);
    // For reading: the same chord as a stereo file of two identical channels should give the mono
    // render in both.
    if (const Sound* dual = Output(Pair(v, "dual-mono", s));
        dual != nullptr && dual->channels() == 2) {
      double worst = 0.0;
      for (int c = 0; c < 2; ++c) {
        Sound one;
        one.rate = dual->rate;
        one.ch = {dual->ch[c]};
        worst = std::max(worst, MaxDifferenceLsb(one, *mono));
      }
      report_.Info("level", s.Name(), std::string(v) + " / dual-mono: either channel vs mono render",
           Fixed(worst, 0) + " LSB");
    }
  }
}

// Peak at most -1 dBFS; no sample at full scale; no more DC than the modulator (allowing half a
// 16-bit step for the output's own rounding).
void Bench::Peaks(const Setting& s) {
  for (const auto& [v, c] : MatrixPairs()) {
    const Sound* out = Output(Pair(v, c, s));
    const std::string what = v + " / " + c;
    if (out == nullptr) continue;
    const double peak = AmplitudeDb(Peak(*out));
    report_.Add("peak", s.Name(), what, Fixed(peak, 2) + " dBFS", "<= -1 dBFS", -1.0 - peak);
    const int64_t full = FullScaleSamples(*out);
    report_.Add("full-scale", s.Name(), what, std::to_string(full) + " samples", "none",
        full == 0 ? 0.0 : -static_cast<double>(full));
    const double dc = WorstDc(*out) * 32768.0;
    const double mod_dc = WorstDc(Input(v)) * 32768.0;
    const std::string value = Fixed(dc, 1) + " LSB (mod " + Fixed(mod_dc, 1) + ")";
    if (v == "loud") {
      // Not ordinary material: a modulator with no DC that drives the lowest bands' gains hard
      // gives a few LSB of mean even in an engine that takes every chunk's DC out of the carrier
      // (the moving gain times the carrier's low frequencies reaches down to 0 Hz).
      report_.Info("dc", s.Name(), what, value);
    } else {
      report_.Add("dc", s.Name(), what, value, "<= mod + 0.5 LSB", mod_dc + 0.5 - dc);
    }
  }
}

// Long-term level of the output minus the modulator's in one-octave windows stepped by third
// octaves from 100 Hz to 10 kHz, the median offset removed: within 3 dB, with a noise carrier at
// the default and the half-overlap setting (printed for the others).
void Bench::Balance(const Setting& s) {
  const bool gated = s.Name() == "1024/124/32" || s.Name() == "512/256/64";
  for (const char* v : {"male", "female"}) {
    const Sound& mod = Input(v);
    const std::vector<double> mod_spectrum = LongTermSpectrum(mod, mod.frames());
    const std::vector<Window> mod_levels = WindowLevels(mod_spectrum, mod.rate, 100, 10000, 1.0);
    double mod_loudest = -INFINITY;
    for (const Window& l : mod_levels) mod_loudest = std::max(mod_loudest, l.db);
    for (const char* c : {"white", "pink"}) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      const std::vector<double> out_spectrum = LongTermSpectrum(*out, mod.frames());
      const std::vector<Window> out_levels = WindowLevels(out_spectrum, mod.rate, 100, 10000, 1.0);
      std::vector<double> offsets;
      for (size_t i = 0; i < out_levels.size(); ++i) {
        offsets.push_back(out_levels[i].db - mod_levels[i].db);
      }
      const double median = Median(offsets);
      // The worst window of all (for reading: where a voice has next to nothing, what the output
      // has there is its transforms' leakage), and the worst of those where the modulator is
      // within 15 dB of its loudest window, which is judged.
      size_t worst = 0, worst_voiced = 0;
      bool any_voiced = false;
      for (size_t i = 0; i < offsets.size(); ++i) {
        if (std::fabs(offsets[i] - median) > std::fabs(offsets[worst] - median)) worst = i;
        const bool voiced = mod_levels[i].db >= mod_loudest - 15.0;
        if (voiced && (!any_voiced || std::fabs(offsets[i] - median) >
                                          std::fabs(offsets[worst_voiced] - median))) {
          worst_voiced = i;
          any_voiced = true;
        }
      }
      auto describe = [&](size_t i) {
        return Fixed(offsets[i] - median, 1, true) + " dB at " + Fixed(mod_levels[i].hz, 0) +
               " Hz (mod there " + Fixed(mod_levels[i].db - mod_loudest, 0, true) + " dB)";
      };
      const std::string what = std::string(v) + " / " + c;
      // The energy the output has below 180 Hz beyond the modulator's there (the modulator
      // brought to the output's level), over the output's whole energy.
      const double scale = BandPower(out_spectrum, mod.rate, 0, mod.rate) /
                           std::max(BandPower(mod_spectrum, mod.rate, 0, mod.rate), 1e-30);
      const double added = BandPower(out_spectrum, mod.rate, 0, 180) -
                           scale * BandPower(mod_spectrum, mod.rate, 0, 180);
      const double added_db =
          PowerDb(std::max(added, 0.0)) - PowerDb(BandPower(out_spectrum, mod.rate, 0, mod.rate));
      if (gated) {
        report_.Add("balance", s.Name(), what + ": where the voice is within 15 dB",
                    describe(worst_voiced), "|x| <= 3 dB",
                    3.0 - std::fabs(offsets[worst_voiced] - median));
        report_.Add("balance", s.Name(), what + ": added below 180 Hz",
                    Fixed(added_db, 1) + " dB of the output", "<= -15 dB", -15.0 - added_db);
      } else {
        report_.Info("balance", s.Name(), what + ": where the voice is within 15 dB",
                     describe(worst_voiced));
        report_.Info("balance", s.Name(), what + ": added below 180 Hz",
                     Fixed(added_db, 1) + " dB of the output");
      }
      report_.Info("balance", s.Name(), what + ": any window", describe(worst));
      // For reading: bare third octaves from 50 Hz, the same median removed.
      const std::vector<Window> mod_thirds =
          WindowLevels(mod_spectrum, mod.rate, 50, 12500, 1 / 3.0);
      const std::vector<Window> out_thirds =
          WindowLevels(out_spectrum, mod.rate, 50, 12500, 1 / 3.0);
      std::string curve;
      for (size_t i = 0; i < out_thirds.size(); ++i) {
        curve += " " + Fixed(out_thirds[i].hz, 0) + ":" +
                 Fixed(out_thirds[i].db - mod_thirds[i].db - median, 1, true);
      }
      report_.Info("third-octaves", s.Name(), what, curve.substr(1));
    }
  }
}

// Against speech with a noise floor: 10 ms frames within 20 dB of the modulator's loudest are
// speech, those 40 dB or more under it pauses; the output's mean power over the speech frames
// over its mean power over the pauses, at least 20 dB.
void Bench::Gating(const Setting& s) {
  const std::vector<double> mod = FramePower(Input("noisy"), kFrame10ms);
  const double loudest = *std::max_element(mod.begin(), mod.end());
  // For reading: the pause frames 100 ms or more from every speech frame, where no chunk of up
  // to 4096 samples reaches from speech.
  std::vector<bool> far(mod.size(), true);
  for (size_t j = 0; j < mod.size(); ++j) {
    if (mod[j] < loudest * 1e-2) continue;
    for (size_t k = j >= 10 ? j - 10 : 0; k < std::min(mod.size(), j + 11); ++k) far[k] = false;
  }
  auto ratio = [&](const std::vector<double>& p, bool far_only = false) {
    double speech = 0.0, pause = 0.0;
    int n_speech = 0, n_pause = 0;
    for (size_t j = 0; j < std::min(p.size(), mod.size()); ++j) {
      if (mod[j] >= loudest * 1e-2) {
        speech += p[j];
        ++n_speech;
      } else if (mod[j] <= loudest * 1e-4 && (!far_only || far[j])) {
        pause += p[j];
        ++n_pause;
      }
    }
    if (n_pause == 0 || n_speech == 0) return 0.0;
    return PowerDb(speech / n_speech) - PowerDb(pause / n_pause);
  };
  report_.Info("gating", s.Name(), "noisy (the modulator itself)", Fixed(ratio(mod), 1) + " dB");
  int pauses = 0, far_pauses = 0;
  for (size_t j = 0; j < mod.size(); ++j) {
    pauses += mod[j] <= loudest * 1e-4;
    far_pauses += mod[j] <= loudest * 1e-4 && far[j];
  }
  report_.Info("gating", s.Name(), "noisy: pause frames (of them 100 ms from speech)",
       std::to_string(pauses) + " (" + std::to_string(far_pauses) + ")");
  for (const char* c : {"saw-mono", "saw-stereo", "white", "pink", "antiphase", "hard-left"}) {
    const Sound* out = Output(Pair("noisy", c, s));
    if (out == nullptr) continue;
    const std::vector<double> p = FramePower(*out, kFrame10ms);
    const double db = ratio(p);
    report_.Add("gating", s.Name(), std::string("noisy / ") + c, Fixed(db, 1) + " dB", ">= 20 dB",
        db - 20.0);
    report_.Info("gating", s.Name(), std::string("noisy / ") + c + ": pauses 100 ms from speech",
         Fixed(ratio(p, true), 1) + " dB");
  }
}

// A file vocoded with itself: every gain comes from the algorithm, so it comes back at the level
// of its mono mix (within 1 dB) and, in mono, close to itself: printed, the difference from the
// input scaled to the output's level, against the input.
void Bench::Identity(const Setting& s) {
  for (const char* name : {"self-mono", "self-stereo"}) {
    const Sound* out = Output(Pair(name, name, s));
    if (out == nullptr) continue;
    const Sound& in = Input(name);
    if (out->channels() != in.channels() || out->frames() != in.frames()) continue;
    double mix = 0.0, signal = 0.0, output = 0.0, both = 0.0;
    for (int64_t t = 0; t < in.frames(); ++t) {
      double m = 0.0;
      for (int c = 0; c < in.channels(); ++c) {
        const double x = in.ch[c][t], y = out->ch[c][t];
        m += x / in.channels();
        signal += x * x;
        output += y * y;
        both += x * y;
      }
      mix += m * m;
    }
    const double db = PowerDb(output / in.channels()) - PowerDb(mix);
    const std::string what = std::string(name) + ": level against its mix";
    // The further settings (a 16-sample chunk, a single band) are only printed.
    if (matrix_.count(s.Name()) > 0) {
      report_.Add("identity", s.Name(), what, Fixed(db, 2, true) + " dB", "|x| <= 1 dB",
          1.0 - std::fabs(db));
    } else {
      report_.Info("identity", s.Name(), what, Fixed(db, 2, true) + " dB");
    }
    const double scale = both / std::max(output, 1e-30);
    const double difference = signal - 2.0 * scale * both + scale * scale * output;
    // A mono file comes back within -25 dB of itself where a hop is one step, -15 dB where it
    // is split (at the matrix's settings; the stereo one's sides share their gains).
    const double error = PowerDb(difference) - PowerDb(signal);
    const std::string differs = std::string(name) + ": difference from the input";
    const double bound = HopIsSplit(s, 44100.0) ? -15.0 : -25.0;
    if (matrix_.count(s.Name()) > 0 && std::string(name) == "self-mono") {
      report_.Add("identity error", s.Name(), differs, Fixed(error, 1, true) + " dB",
                  "<= " + Fixed(bound, 0) + " dB", bound - error);
    } else {
      report_.Info("identity error", s.Name(), differs, Fixed(error, 1, true) + " dB");
    }
  }
}

// Every output has the modulator's length, the carrier's rate and the carrier's channels; a
// modulator at half the carrier's rate gives twice its frames.
void Bench::Shape(const Setting& s) {
  bool all = true;
  std::string first_fault;
  int checked = 0;
  for (auto& [key, r] : renders_) {
    if (r->setting.Name() != s.Name()) continue;
    ++checked;
    const Sound* out = Output(*r);
    if (out == nullptr) {
      all = false;
      if (first_fault.empty()) first_fault = key + ": exit " + std::to_string(r->status);
      continue;
    }
    const Sound& mod = ByPath(r->mod);
    const Sound& car = ByPath(r->car);
    const int64_t expected = mod.frames() * car.rate / mod.rate;
    const bool ok = std::llabs(out->frames() - expected) <= 1 && out->rate == car.rate &&
                    out->channels() == car.channels();
    if (!ok && first_fault.empty()) {
      first_fault = key + ": " + std::to_string(out->frames()) + " frames, " +
                    std::to_string(out->rate) + " Hz, " + std::to_string(out->channels()) +
                    " ch; expected " + std::to_string(expected) + ", " + std::to_string(car.rate) +
                    ", " + std::to_string(car.channels());
    }
    all = all && ok;
  }
  report_.Add("shape", s.Name(), std::to_string(checked) + " renders: length, rate, channels",
      all ? "all as expected" : first_fault, "all", all ? 0.0 : -1.0);
}

}  // namespace quality
