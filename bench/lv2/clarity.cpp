// The clarity of a vocoded render against its modulator, as bench/quality measures it: the mean
// over 16 log bands (100 Hz to 8 kHz) of the correlation of the two sounds' 10 ms band envelopes,
// the render's first LAG frames left out (a plugin's output is its latency late). Usage:
//
//   lv2_clarity MODULATOR RENDER [LAG]
//
// Prints the clarity, the lag, and the shift (-50 to +50 ms, in 1 ms envelopes) at which the two
// sounds' band envelopes agree best: where the vocoded onsets fall against the voice's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "bench/quality/measures.h"

namespace {

std::vector<double> LogBandEdges(double low, double high, int bands) {
  std::vector<double> edges(bands + 1);
  for (int b = 0; b <= bands; ++b) edges[b] = low * std::pow(high / low, double(b) / bands);
  return edges;
}

// The mean correlation of the band envelopes, b's `shift` frames later than a's (or earlier).
double MeanCorrelation(const std::vector<std::vector<double>>& a,
                       const std::vector<std::vector<double>>& b, int shift) {
  double sum = 0.0;
  for (size_t k = 0; k < a.size(); ++k) {
    const size_t skip_a = shift < 0 ? std::min<size_t>(-shift, a[k].size()) : 0;
    const size_t skip_b = shift > 0 ? std::min<size_t>(shift, b[k].size()) : 0;
    std::vector<double> x(a[k].begin() + skip_a, a[k].end());
    std::vector<double> y(b[k].begin() + skip_b, b[k].end());
    sum += quality::Correlation(x, y);
  }
  return sum / a.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lv2_clarity MODULATOR RENDER [LAG]\n");
    return 2;
  }
  try {
    const quality::Sound mod = quality::ReadSound(argv[1]);
    quality::Sound out = quality::ReadSound(argv[2]);
    const long lag = argc > 3 ? std::atol(argv[3]) : 0;
    for (auto& row : out.ch) row.erase(row.begin(), row.begin() + std::min<long>(lag, row.size()));
    const int frame = mod.rate / 100;
    const std::vector<double> edges = LogBandEdges(100.0, 8000.0, 16);
    const auto m = quality::BandEnvelopes(mod, edges, frame);
    const auto o = quality::BandEnvelopes(out, edges, frame);
    const auto fine_m = quality::BandEnvelopes(mod, edges, mod.rate / 1000);
    const auto fine_o = quality::BandEnvelopes(out, edges, mod.rate / 1000);
    int best = 0;
    double best_r = -2.0;
    for (int shift = -50; shift <= 50; ++shift) {
      const double r = MeanCorrelation(fine_m, fine_o, shift);
      if (r > best_r) best_r = r, best = shift;
    }
    std::printf("clarity %.3f (lag %ld frames; envelopes agree best %+d ms later)\n",
                MeanCorrelation(m, o, 0), lag, best);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lv2_clarity: %s\n", e.what());
    return 1;
  }
  return 0;
}
