// Checks a recording of the audio output against a plan of tones.
//
//   tone_check RECORDING PLAN
//
// RECORDING: raw signed 16-bit little-endian mono samples at 48000 Hz (what parec records).
// PLAN: one "frequency min_seconds max_seconds" per line, and any number of
// "gapless FROM_HZ TO_HZ" lines: from the first 10 ms window that is FROM_HZ to the last that is
// TO_HZ, no 10 ms window may be silent (a switch from one sound to another, a loop's seam).
//
// The recording is cut into 50 ms windows. A window that is not silent belongs to the planned
// frequency that holds most of its energy, if that frequency holds at least kPurity of it;
// otherwise it is unrecognised (noise, a garbled decode, the seam between two tones). Every
// planned frequency must be heard for a time within its bounds, and unrecognised sound must
// stay within the seams of the tones. Exit status 0 when all holds, 1 otherwise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kWindow = kRate / 20;  // 50 ms: every multiple of 20 Hz has whole cycles in it
constexpr double kSilentRms = 0.01;  // -40 dBFS
constexpr double kPurity = 0.3;
// Windows at the seams of each tone (its start, its end, a cut to the next tone) hold part of
// a tone or two tones at once; this many per planned tone may go unrecognised.
constexpr int kSeamWindowsPerTone = 2;
constexpr double kPi = 3.14159265358979323846;

struct Gapless {
  double from, to;
};

// 10 ms windows for the gap check: every multiple of 100 Hz has whole cycles in them.
constexpr int kShortWindow = kRate / 100;

struct Planned {
  double hz, minSeconds, maxSeconds;
  int windows = 0;
};

// The share of the window's energy at frequency hz (1 for a pure sine with whole cycles).
double Share(const std::vector<double>& x, double hz) {
  const double w = 2 * kPi * hz / kRate;
  double re = 0, im = 0, energy = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    re += x[n] * std::cos(w * static_cast<double>(n));
    im -= x[n] * std::sin(w * static_cast<double>(n));
    energy += x[n] * x[n];
  }
  if (energy <= 0) return 0;
  return (re * re + im * im) / (energy * static_cast<double>(x.size()) / 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tone_check RECORDING PLAN\n");
    return 2;
  }
  std::vector<Planned> plan;
  std::vector<Gapless> gapless;
  {
    std::ifstream in(argv[2]);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string first;
      if (!(words >> first)) continue;
      if (first == "gapless") {
        Gapless g{};
        if (words >> g.from >> g.to) gapless.push_back(g);
        continue;
      }
      Planned p{};
      p.hz = std::stod(first);
      if (words >> p.minSeconds >> p.maxSeconds) plan.push_back(p);
    }
  }
  if (plan.empty()) {
    std::fprintf(stderr, "tone_check: %s: no tones planned\n", argv[2]);
    return 1;
  }

  std::ifstream in(argv[1], std::ios::binary);
  std::vector<double> window(kWindow);
  int windows = 0, unrecognised = 0;
  for (;;) {
    int16_t raw[kWindow];
    in.read(reinterpret_cast<char*>(raw), sizeof raw);
    if (in.gcount() != static_cast<std::streamsize>(sizeof raw)) break;
    ++windows;
    double energy = 0;
    for (int i = 0; i < kWindow; ++i) {
      window[static_cast<size_t>(i)] = raw[i] / 32768.0;
      energy += window[static_cast<size_t>(i)] * window[static_cast<size_t>(i)];
    }
    if (std::sqrt(energy / kWindow) < kSilentRms) continue;
    Planned* best = nullptr;
    double bestShare = 0;
    for (Planned& p : plan) {
      const double s = Share(window, p.hz);
      if (s > bestShare) bestShare = s, best = &p;
    }
    if (best && bestShare >= kPurity) {
      ++best->windows;
    } else {
      ++unrecognised;
    }
  }

  const double perWindow = static_cast<double>(kWindow) / kRate;
  bool ok = true;
  std::printf("recorded %.2f s\n", windows * perWindow);
  for (const Planned& p : plan) {
    const double heard = p.windows * perWindow;
    const bool good = heard >= p.minSeconds && heard <= p.maxSeconds;
    ok = ok && good;
    std::printf("%s %6.0f Hz heard %.2f s, expected %.2f to %.2f s\n", good ? "ok  " : "FAIL", p.hz,
                heard, p.minSeconds, p.maxSeconds);
  }
  const int seams = kSeamWindowsPerTone * static_cast<int>(plan.size());
  const bool quiet = unrecognised <= seams;
  ok = ok && quiet;
  std::printf("%s unrecognised sound %.2f s, at most %.2f s\n", quiet ? "ok  " : "FAIL",
              unrecognised * perWindow, seams * perWindow);

  // The gaps: the whole recording in 10 ms windows.
  std::vector<double> all;
  {
    std::ifstream again(argv[1], std::ios::binary);
    for (int16_t v; again.read(reinterpret_cast<char*>(&v), sizeof v);) all.push_back(v / 32768.0);
  }
  const size_t shortWindows = all.size() / kShortWindow;
  const auto slice = [&](size_t w) {
    return std::vector<double>(all.begin() + static_cast<long>(w * kShortWindow),
                               all.begin() + static_cast<long>((w + 1) * kShortWindow));
  };
  const auto silent = [](const std::vector<double>& x) {
    double energy = 0;
    for (double v : x) energy += v * v;
    return std::sqrt(energy / static_cast<double>(x.size())) < kSilentRms;
  };
  for (const Gapless& g : gapless) {
    long first = -1, last = -1;
    for (size_t w = 0; w < shortWindows; ++w) {
      const std::vector<double> x = slice(w);
      if (silent(x)) continue;
      if (first < 0 && Share(x, g.from) >= 0.5) first = static_cast<long>(w);
      if (Share(x, g.to) >= 0.5) last = static_cast<long>(w);
    }
    int gaps = 0;
    for (long w = first; first >= 0 && w <= last; ++w)
      if (silent(slice(static_cast<size_t>(w)))) ++gaps;
    const bool good = first >= 0 && last > first && gaps == 0;
    ok = ok && good;
    std::printf("%s from %.0f Hz (%.2f s) to %.0f Hz (%.2f s): %d silent 10 ms windows\n",
                good ? "ok  " : "FAIL", g.from, first * 0.01, g.to, last * 0.01, gaps);
  }
  return ok ? 0 : 1;
}
