#include "engine/bands.h"

#include <algorithm>
#include <cmath>

namespace orvane::engine {

std::vector<int> BandEdges(int bins, int bands, int chunk_length, double sample_rate) {
  std::vector<int> edges(bands + 1);
  edges[0] = 0;
  edges[bands] = bins;
  const double nyquist = sample_rate / 2.0;
  const double low = std::min(kLowestEdgeHz, nyquist / 2.0);
  const double bin_hz = sample_rate / chunk_length;
  // Edge b (1 .. bands-1) sits at low * (nyquist / low)^((b - 1) / (bands - 1)), so the first
  // edge is at `low` and the bands above it share the octaves between `low` and Nyquist evenly.
  for (int b = 1; b < bands; ++b) {
    const double t = static_cast<double>(b - 1) / (bands - 1);
    const double hz = low * std::pow(nyquist / low, t);
    const int ideal = static_cast<int>(std::lround(hz / bin_hz));
    // At least one bin for this band, and room for one bin in each band above it.
    edges[b] = std::clamp(ideal, edges[b - 1] + 1, bins - (bands - b));
  }
  return edges;
}

}  // namespace orvane::engine
