// The engine's sound, measured: renders a matrix of modulators, carriers and settings with the
// real `vocoder` program and prints every figure with its bound, PASS or FAIL. The material comes
// from run.sh; the definitions of the figures are in README.md.
//
// Usage: quality_bench VOCODER MATERIAL_DIR RENDER_DIR
// Exit status: 0 when every figure holds, 1 when one does not, 2 when the run itself failed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "measures.h"

extern char** environ;

namespace quality {
namespace {

namespace fs = std::filesystem;

struct Setting {
  int length, overlap, bands;
  std::string Name() const {
    return std::to_string(length) + "/" + std::to_string(overlap) + "/" + std::to_string(bands);
  }
};

// The matrix's settings: the panel's default, the shortest chunk with no overlap, the longest,
// half overlap, and a long chunk with no overlap and few bands.
const Setting kSettings[] = {
    {1024, 124, 32}, {256, 0, 16}, {4096, 512, 128}, {512, 256, 64}, {2048, 0, 8}};
// Further settings a file vocoded with itself is rendered at.
const Setting kIdentitySettings[] = {{256, 512, 128}, {3000, 124, 32}, {16, 8, 9}, {2048, 1024, 1}};

// The modulators and carriers run.sh makes (file name without ".wav").
const char* const kVoices[] = {"male", "female", "noisy"};
const char* const kLevelCarriers[] = {"saw-mono", "saw-stereo", "white", "pink", "antiphase"};
const char* const kDarkVoices[] = {"male", "female", "sibilant"};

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

constexpr int kFrame10ms = 441;  // at 44.1 kHz, the rate of all the material

// ---- Running the engine ----------------------------------------------------------------------

struct Render {
  std::string mod, car;  // paths
  Setting setting;
  std::string out;  // path; its standard error goes to out + ".err"
  int status = -1;
  std::string err;
};

pid_t Spawn(const Render& r, const std::string& vocoder) {
  std::vector<std::string> args = {vocoder,
                                   r.mod,
                                   r.car,
                                   std::to_string(r.setting.length),
                                   std::to_string(r.setting.overlap),
                                   std::to_string(r.setting.bands),
                                   r.out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string err = r.out + ".err";
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int e = posix_spawn(&pid, vocoder.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) throw std::runtime_error("cannot start " + vocoder);
  return pid;
}

// Runs every render, `jobs` at a time.
void RunAll(std::vector<Render*>& renders, const std::string& vocoder, int jobs) {
  std::map<pid_t, Render*> running;
  size_t next = 0;
  while (next < renders.size() || !running.empty()) {
    while (next < renders.size() && static_cast<int>(running.size()) < jobs) {
      running[Spawn(*renders[next], vocoder)] = renders[next];
      ++next;
    }
    int wstatus = 0;
    const pid_t pid = waitpid(-1, &wstatus, 0);
    if (pid < 0) throw std::runtime_error("waitpid failed");
    auto it = running.find(pid);
    if (it == running.end()) continue;
    Render* r = it->second;
    running.erase(it);
    r->status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    std::ifstream in(r->out + ".err");
    std::stringstream text;
    text << in.rdbuf();
    r->err = text.str();
  }
}

// The hop the engine works with: its chunk length less the overlap it reports having limited or
// raised the given one to ("CHUNK_OVERLAP: ... 0 -> 16"), or less the given overlap.
int HopOf(const Setting& s, const std::string& err) {
  int overlap = s.overlap;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const size_t arrow = line.rfind("-> ");
    if (line.find("CHUNK_OVERLAP") != std::string::npos && arrow != std::string::npos) {
      overlap = std::atoi(line.c_str() + arrow + 3);
    }
  }
  return s.length - overlap;
}

// ---- Figures -------------------------------------------------------------------------------

struct Figure {
  std::string figure, setting, material, value, bound;
  bool gated = true;  // false: printed for information, no bound applies
  bool pass = true;
  double margin = 0.0;  // how far inside its bound (negative: outside); orders the worst
};

std::vector<Figure> figures;

std::string Fixed(double v, int decimals, bool sign = false) {
  if (std::isinf(v)) return v > 0 ? "+inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, v);
  return text;
}

void Add(const std::string& figure, const std::string& setting, const std::string& material,
         const std::string& value, const std::string& bound, double margin) {
  figures.push_back({figure, setting, material, value, bound, true, margin >= 0.0, margin});
}

void Info(const std::string& figure, const std::string& setting, const std::string& material,
          const std::string& value) {
  figures.push_back({figure, setting, material, value, "", false, true, 0.0});
}

// ---- The matrix ----------------------------------------------------------------------------

class Bench {
 public:
  Bench(std::string vocoder, std::string material, std::string renders)
      : vocoder_(std::move(vocoder)), material_(std::move(material)), dir_(std::move(renders)) {
    fs::create_directories(dir_);
  }

  int Run(const std::set<std::string>& only, int jobs);

 private:
  std::string In(const std::string& name) const { return material_ + "/" + name + ".wav"; }
  Render& Want(const std::string& mod_path, const std::string& car_path, const Setting& s,
               const std::string& name) {
    const std::string key = name + "@" + s.Name();
    auto& r = renders_[key];
    if (!r) {
      r = std::make_unique<Render>();
      r->mod = mod_path;
      r->car = car_path;
      r->setting = s;
      std::string file = key;
      std::replace(file.begin(), file.end(), '/', '_');
      r->out = dir_ + "/" + file + ".wav";
    }
    return *r;
  }
  Render& Pair(const std::string& mod, const std::string& car, const Setting& s) {
    return Want(In(mod), In(car), s, mod + "+" + car);
  }
  const Sound& ByPath(const std::string& path) {
    auto& s = inputs_[path];
    if (!s) s = std::make_unique<Sound>(ReadSound(path));
    return *s;
  }
  const Sound& Input(const std::string& name) { return ByPath(In(name)); }
  // The render's output, once it succeeded; nullptr when it did not (the shape figure fails).
  const Sound* Output(Render& r) {
    auto& s = outputs_[r.out];
    if (!s) {
      if (r.status != 0) return nullptr;
      s = std::make_unique<Sound>(ReadSound(r.out));
    }
    return s.get();
  }
  std::vector<Render*> Pending() {
    std::vector<Render*> list;
    for (auto& [key, r] : renders_) {
      if (r->status < 0) list.push_back(r.get());
    }
    return list;
  }

  void Level(const Setting& s);
  void Peaks(const Setting& s);
  void Balance(const Setting& s);
  void Gating(const Setting& s);
  void Zipper(const Setting& s, int hop);
  void Loop(const Setting& s);
  void Clarity(const Setting& s);
  void Dark(const Setting& s);
  void Bleed(const Setting& s);
  void Identity(const Setting& s);
  void Latency(const Setting& s, int hop, bool render);
  void Shape(const Setting& s);

  const std::vector<std::vector<double>>& ModEnvelopes(const std::string& voice);

  std::string vocoder_, material_, dir_;
  std::map<std::string, std::unique_ptr<Render>> renders_;
  std::map<std::string, std::unique_ptr<Sound>> inputs_;
  std::map<std::string, std::unique_ptr<Sound>> outputs_;
  std::map<std::string, std::vector<std::vector<double>>> envelopes_;
};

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
      Add("level", s.Name(), std::string(v) + " / " + c, Fixed(db, 2, true) + " dB", "|x| <= 1 dB",
          1.0 - std::fabs(db));
    }
    const Sound* mono = Output(Pair(v, "saw-mono", s));
    const Sound* panned = Output(Pair(v, "hard-left", s));
    if (mono == nullptr || panned == nullptr || panned->channels() != 2) continue;
    const double db = AmplitudeDb(Rms(*panned, 0)) - AmplitudeDb(Rms(*mono));
    Add("level", s.Name(), std::string(v) + " / hard-left: left vs mono render",
        Fixed(db, 2, true) + " dB", "|x| <= 1 dB", 1.0 - std::fabs(db));
    const double silent = Peak(*panned, 1) * 32768.0;
    Add("level", s.Name(), std::string(v) + " / hard-left: right peak", Fixed(silent, 0) + " LSB",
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
      Info("level", s.Name(), std::string(v) + " / dual-mono: either channel vs mono render",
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
    Add("peak", s.Name(), what, Fixed(peak, 2) + " dBFS", "<= -1 dBFS", -1.0 - peak);
    const int64_t full = FullScaleSamples(*out);
    Add("full-scale", s.Name(), what, std::to_string(full) + " samples", "none",
        full == 0 ? 0.0 : -static_cast<double>(full));
    const double dc = WorstDc(*out) * 32768.0;
    const double mod_dc = WorstDc(Input(v)) * 32768.0;
    const std::string value = Fixed(dc, 1) + " LSB (mod " + Fixed(mod_dc, 1) + ")";
    if (v == "loud") {
      // Not ordinary material: a modulator with no DC that drives the lowest bands' gains hard
      // gives a few LSB of mean even in an engine that takes every chunk's DC out of the carrier
      // (the moving gain times the carrier's low frequencies reaches down to 0 Hz).
      Info("dc", s.Name(), what, value);
    } else {
      Add("dc", s.Name(), what, value, "<= mod + 0.5 LSB", mod_dc + 0.5 - dc);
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
      // The worst window, and the worst of those where the modulator is within 20 dB of its
      // loudest window (elsewhere a voice has next to nothing, and what the output has there is
      // its transforms' leakage).
      size_t worst = 0, worst_voiced = 0;
      for (size_t i = 0; i < offsets.size(); ++i) {
        if (std::fabs(offsets[i] - median) > std::fabs(offsets[worst] - median)) worst = i;
        const bool voiced = mod_levels[i].db >= mod_loudest - 20.0;
        if (voiced &&
            (mod_levels[worst_voiced].db < mod_loudest - 20.0 ||
             std::fabs(offsets[i] - median) > std::fabs(offsets[worst_voiced] - median))) {
          worst_voiced = i;
        }
      }
      auto describe = [&](size_t i) {
        return Fixed(offsets[i] - median, 1, true) + " dB at " + Fixed(mod_levels[i].hz, 0) +
               " Hz (mod there " + Fixed(mod_levels[i].db - mod_loudest, 0, true) + " dB)";
      };
      const std::string what = std::string(v) + " / " + c;
      if (gated) {
        Add("balance", s.Name(), what, describe(worst), "|x| <= 3 dB",
            3.0 - std::fabs(offsets[worst] - median));
      } else {
        Info("balance", s.Name(), what, describe(worst));
      }
      Info("balance", s.Name(), what + ": where the voice is within 20 dB", describe(worst_voiced));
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
      Info("third-octaves", s.Name(), what, curve.substr(1));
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
  Info("gating", s.Name(), "noisy (the modulator itself)", Fixed(ratio(mod), 1) + " dB");
  int pauses = 0, far_pauses = 0;
  for (size_t j = 0; j < mod.size(); ++j) {
    pauses += mod[j] <= loudest * 1e-4;
    far_pauses += mod[j] <= loudest * 1e-4 && far[j];
  }
  Info("gating", s.Name(), "noisy: pause frames (of them 100 ms from speech)",
       std::to_string(pauses) + " (" + std::to_string(far_pauses) + ")");
  for (const char* c : {"saw-mono", "saw-stereo", "white", "pink", "antiphase", "hard-left"}) {
    const Sound* out = Output(Pair("noisy", c, s));
    if (out == nullptr) continue;
    const std::vector<double> p = FramePower(*out, kFrame10ms);
    const double db = ratio(p);
    Add("gating", s.Name(), std::string("noisy / ") + c, Fixed(db, 1) + " dB", ">= 20 dB",
        db - 20.0);
    Info("gating", s.Name(), std::string("noisy / ") + c + ": pauses 100 ms from speech",
         Fixed(ratio(p, true), 1) + " dB");
  }
}

// The positive log-spectral flux folded at the engine's hop, against the same figure at decoy
// periods of 0.87 to 1.13 hops (those within 3 % of the hop left out, where a fold still lines up
// with it over a short file): no more than 1 dB over the decoys' median.
void Bench::Zipper(const Setting& s, int hop) {
  const int bins = std::clamp(static_cast<int>(std::lround(hop / 16.0)), 8, 64);
  for (const char* v : {"male", "female"}) {
    for (const char* c : kLevelCarriers) {
      const Sound* out = Output(Pair(v, c, s));
      if (out == nullptr) continue;
      const std::vector<double> flux = SpectralFlux(*out);
      const double at_hop = FoldedPeakDb(flux, hop, bins);
      std::vector<double> decoys;
      for (int percent = 87; percent <= 113; ++percent) {
        if (std::abs(percent - 100) <= 3) continue;
        decoys.push_back(FoldedPeakDb(flux, hop * percent / 100.0, bins));
      }
      const double chance = Median(decoys);
      const double excess = at_hop - chance;
      // How far the decoys themselves stray from their median: what chance alone gives.
      const double stray = *std::max_element(decoys.begin(), decoys.end()) - chance;
      Add("zipper", s.Name(), std::string(v) + " / " + c + " (hop " + std::to_string(hop) + ")",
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
  if (out == nullptr) return;
  const int64_t period = Input("loop").frames();
  const std::vector<double> hf = PowerAbove(*out, 12000.0);
  const int64_t half = kFrame10ms;
  const int64_t clear = 5 * kFrame10ms;
  auto energy = [&](int64_t centre) {
    double sum = 0.0;
    for (int64_t i = centre - half; i < centre + half; ++i) sum += hf[i];
    return sum;
  };
  const int64_t n = static_cast<int64_t>(hf.size());
  std::vector<int64_t> loops;
  for (int64_t p = period; p + clear < n; p += period) loops.push_back(p);
  std::vector<double> elsewhere;
  for (int64_t centre = clear; centre + clear < n; centre += 2 * half) {
    bool near = false;
    for (int64_t p : loops) near = near || std::llabs(centre - p) < clear;
    if (!near) elsewhere.push_back(energy(centre));
  }
  auto mean = [](const std::vector<double>& v) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / v.size();
  };
  std::vector<double> at_loops;
  for (int64_t p : loops) at_loops.push_back(energy(p));
  const double db = PowerDb(mean(at_loops)) - PowerDb(mean(elsewhere));
  Add("loop", s.Name(), "steady / loop (" + std::to_string(loops.size()) + " loop points)",
      Fixed(db, 2, true) + " dB", "<= 1 dB", 1.0 - db);
  const double typical = Median(elsewhere);
  const double worst = *std::max_element(at_loops.begin(), at_loops.end());
  Info("loop", s.Name(), "steady / loop: worst loop point over the median window",
       Fixed(PowerDb(worst) - PowerDb(typical), 2, true) + " dB");
  std::vector<double> spread;
  for (double e : elsewhere) spread.push_back(PowerDb(e) - PowerDb(typical));
  std::sort(spread.begin(), spread.end());
  Info("loop", s.Name(), "steady / loop: 95th percentile window elsewhere over the median",
       Fixed(spread[spread.size() * 95 / 100], 2, true) + " dB");
}

std::vector<double> LogBandEdges(double low, double high, int bands) {
  std::vector<double> edges(bands + 1);
  for (int b = 0; b <= bands; ++b)
    edges[b] = low * std::pow(high / low, static_cast<double>(b) / bands);
  return edges;
}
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
        Info("clarity", s.Name(), what, Fixed(r, 3));
      } else {
        // Compared as printed, to three decimals.
        Add("clarity", s.Name(), what, Fixed(r, 3), ">= " + Fixed(base->correlation, 3),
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
    Add("dark 4-8k share", s.Name(), what, Fixed(db, 1, true) + " dB", "|x| <= 4 dB",
        4.0 - std::fabs(db));
    const double r = MeanCorrelation(BandEnvelopes(*out, kClarityEdges, kFrame10ms),
                                     ModEnvelopes(v), first, last);
    Add("dark 4-8k corr", s.Name(), what, Fixed(r, 3), ">= 0.8", r - 0.8);
    // For reading: the same bands under a carrier with plenty of energy there, where gains alone
    // make the output and the chunks' time resolution limits the figure.
    if (const Sound* bright = Output(Pair(v, "white", s))) {
      const double rb = MeanCorrelation(BandEnvelopes(*bright, kClarityEdges, kFrame10ms),
                                        ModEnvelopes(v), first, last);
      Info("dark 4-8k corr", s.Name(), std::string(v) + " / white (bright, for comparison)",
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
    Info("bleed", s.Name(), std::string(v) + " / " + c, Fixed(worst, 3));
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
    if (std::any_of(std::begin(kSettings), std::end(kSettings),
                    [&](const Setting& m) { return m.Name() == s.Name(); })) {
      Add("identity", s.Name(), what, Fixed(db, 2, true) + " dB", "|x| <= 1 dB",
          1.0 - std::fabs(db));
    } else {
      Info("identity", s.Name(), what, Fixed(db, 2, true) + " dB");
    }
    const double scale = both / std::max(output, 1e-30);
    const double difference = signal - 2.0 * scale * both + scale * scale * output;
    Info("identity", s.Name(), std::string(name) + ": difference from the input",
         Fixed(PowerDb(difference) - PowerDb(signal), 1, true) + " dB");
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
  Add("latency", s.Name(), std::to_string(bursts) + " bursts / tone", Fixed(ms, 2, true) + " ms",
      "|x| <= 0.5 ms", 0.5 - std::fabs(ms));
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
  Add("shape", s.Name(), std::to_string(checked) + " renders: length, rate, channels",
      all ? "all as expected" : first_fault, "all", all ? 0.0 : -1.0);
}

int Bench::Run(const std::set<std::string>& only, int jobs) {
  std::vector<Setting> matrix, identity;
  for (const Setting& s : kSettings) {
    if (only.empty() || only.count(s.Name())) matrix.push_back(s);
  }
  for (const Setting& s : kIdentitySettings) {
    if (only.empty() || only.count(s.Name())) identity.push_back(s);
  }
  for (const Setting& s : matrix) {
    for (const auto& [v, c] : MatrixPairs()) Pair(v, c, s);
    identity.push_back(s);
  }
  for (const Setting& s : identity) {
    for (const char* name : {"self-mono", "self-stereo"}) Pair(name, name, s);
  }
  if (!matrix.empty()) Want(In("male-22050"), In("saw-stereo"), matrix[0], "male-22050+saw-stereo");
  auto pending = Pending();
  RunAll(pending, vocoder_, jobs);

  std::map<std::string, int> hops;
  for (const Setting& s : matrix) {
    hops[s.Name()] = HopOf(s, Pair("male", "saw-mono", s).err);
    Latency(s, hops[s.Name()], true);
  }
  pending = Pending();
  RunAll(pending, vocoder_, jobs);

  for (const Setting& s : matrix) {
    const int hop = hops[s.Name()];
    Level(s);
    Peaks(s);
    Balance(s);
    Gating(s);
    Zipper(s, hop);
    Loop(s);
    Clarity(s);
    Dark(s);
    Latency(s, hop, false);
    Bleed(s);
    Shape(s);
    outputs_.clear();  // a setting's renders are not needed again: memory stays small
  }
  for (const Setting& s : identity) {
    Identity(s);
    if (std::none_of(matrix.begin(), matrix.end(),
                     [&](const Setting& m) { return m.Name() == s.Name(); })) {
      Shape(s);
    }
    outputs_.clear();
  }

  // Every figure, grouped by figure in the order they were first met, then the worst of each
  // figure per setting.
  std::vector<std::string> order;
  for (const Figure& f : figures) {
    if (std::find(order.begin(), order.end(), f.figure) == order.end()) order.push_back(f.figure);
  }
  std::stable_sort(figures.begin(), figures.end(), [&](const Figure& a, const Figure& b) {
    return std::find(order.begin(), order.end(), a.figure) <
           std::find(order.begin(), order.end(), b.figure);
  });
  std::printf("engine: %s\n", vocoder_.c_str());
  for (const Setting& s : matrix) std::printf("  %-12s hop %d\n", s.Name().c_str(), hops[s.Name()]);
  std::string last;
  for (const Figure& f : figures) {
    if (f.figure != last) std::printf("\n== %s\n", f.figure.c_str());
    last = f.figure;
    std::printf("%-13s %-46s %-24s %-20s %s\n", f.setting.c_str(), f.material.c_str(),
                f.value.c_str(), f.gated ? f.bound.c_str() : "",
                f.gated ? (f.pass ? "PASS" : "FAIL") : "info");
  }

  // One column per setting of the matrix, and one for the settings only the identity runs at.
  const std::string others = "identity settings";
  std::vector<std::string> columns;
  for (const Setting& s : matrix) columns.push_back(s.Name());
  auto column_of = [&](const std::string& setting) {
    return std::find(columns.begin(), columns.end(), setting) != columns.end() ? setting : others;
  };
  for (const Setting& s : identity) {
    if (column_of(s.Name()) == others) {
      columns.push_back(others);
      break;
    }
  }
  std::printf("\n== summary: the worst of each figure per setting\n%-16s", "figure");
  for (const auto& c : columns) std::printf(" %-21s", c.c_str());
  std::printf("\n");
  int failing = 0;
  for (const std::string& name : order) {
    bool any = false;
    for (const Figure& f : figures) any = any || (f.figure == name && f.gated);
    if (!any) continue;
    std::printf("%-16s", name.c_str());
    for (const auto& c : columns) {
      const Figure* worst = nullptr;
      for (const Figure& f : figures) {
        if (f.figure == name && column_of(f.setting) == c && f.gated &&
            (worst == nullptr || f.margin < worst->margin)) {
          worst = &f;
        }
      }
      std::string cell = "-";
      if (worst != nullptr) {
        std::string v = worst->value.substr(0, worst->value.find(" ("));
        for (const auto& [from, to] : {std::pair<std::string, std::string>{" at ", "@"},
                                       {" samples", " smp"},
                                       {"all as expected", "ok"}}) {
          if (const size_t at = v.find(from); at != std::string::npos)
            v.replace(at, from.size(), to);
        }
        cell = (worst->pass ? "PASS " : "FAIL ") + v;
        if (!worst->pass) ++failing;
      }
      std::printf(" %-21s", cell.substr(0, 21).c_str());
    }
    std::printf("\n");
  }
  int failed = 0;
  for (const Figure& f : figures) failed += f.gated && !f.pass;
  if (failed == 0) {
    std::printf("\nevery figure holds\n");
  } else {
    std::printf("\n%d figures outside their bounds (%d cells of the summary)\n", failed, failing);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quality

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quality_bench VOCODER MATERIAL_DIR RENDER_DIR\n");
    return 2;
  }
  std::set<std::string> only;
  if (const char* list = std::getenv("ORVANE_QUALITY_ONLY")) {
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
      if (!item.empty()) only.insert(item);
    }
  }
  int jobs = 3;
  if (const char* j = std::getenv("ORVANE_QUALITY_JOBS")) jobs = std::max(1, std::atoi(j));
  try {
    quality::Bench bench(argv[1], argv[2], argv[3]);
    return bench.Run(only, jobs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quality_bench: %s\n", e.what());
    return 2;
  }
}
