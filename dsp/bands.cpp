#include "dsp/bands.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp {

double CriticalBandwidth(double hz) { return 24.7 * (4.37 * hz / 1000.0 + 1.0); }

std::vector<int> BandEdges(int bins, int bands, int chunk_length, double sample_rate) {
  std::vector<int> edges(bands + 1);
  edges[0] = 0;
  edges[bands] = bins;
  const double nyquist = sample_rate / 2.0;
  const double low = std::min(kLowestEdgeHz, nyquist / 2.0);
  const double bin_hz = sample_rate / chunk_length;
  const int most_held = std::max(1, bins / bands);
  // Edge b (1 .. bands-1) sits at the logarithmic spacing from the edge below it to Nyquist:
  // with nothing held wider, edge b is at low * (nyquist / low)^((b - 1) / (bands - 1)). Each
  // edge is worked out again from the one below, so a band held wider at the bottom only
  // narrows the logarithmic steps above it.
  for (int b = 1; b < bands; ++b) {
    double hz = low;
    if (b > 1) {
      const double from = std::max(edges[b - 1] * bin_hz, low);
      hz = from * std::pow(nyquist / from, 1.0 / (bands - b + 1));
    }
    const int ideal = static_cast<int>(std::lround(hz / bin_hz));
    const int critical =
        static_cast<int>(std::lround(CriticalBandwidth(edges[b - 1] * bin_hz) / bin_hz));
    const int narrowest = std::clamp(critical, 1, most_held);
    // At least `narrowest` bins for this band, and room for one bin in each band above it.
    const int room = bins - (bands - b);
    edges[b] =
        std::max(std::min(std::max(ideal, edges[b - 1] + narrowest), room), edges[b - 1] + 1);
  }
  return edges;
}

}  // namespace orvane::dsp
