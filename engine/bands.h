// Bands on a logarithmic frequency scale over the bins of one chunk's spectrum.
#pragma once

#include <vector>

namespace orvane::engine {

// The lowest band edge above DC, in Hz; band 0 holds everything below the first edge.
inline constexpr double kLowestEdgeHz = 80.0;

// Splits `bins` frequency bins (0 .. bins-1, bin k at k * sample_rate / chunk_length Hz) into
// `bands` contiguous bands whose edges are spread evenly on a logarithmic scale from
// kLowestEdgeHz to the Nyquist frequency. Every band holds at least one bin. Returns bands + 1
// edges: band b covers bins [edges[b], edges[b + 1]); edges[0] is 0 and edges[bands] is bins.
// `bands` must be from 1 to `bins`.
std::vector<int> BandEdges(int bins, int bands, int chunk_length, double sample_rate);

}  // namespace orvane::engine
