// Bands on a logarithmic frequency scale over the bins of one chunk's spectrum.
#pragma once

#include <vector>

namespace orvane::engine {

// The lowest band edge above DC, in Hz; band 0 holds everything below the first edge.
inline constexpr double kLowestEdgeHz = 80.0;

// Bands are at least this many bins wide where the spectrum has room for it: the energy of a
// band of one or two bins swings from chunk to chunk with the phase of whatever falls between
// its bins, and so would its gain.
inline constexpr int kNarrowestBand = 4;

// Splits `bins` frequency bins (0 .. bins-1, bin k at k * sample_rate / chunk_length Hz) into
// `bands` contiguous bands. Band 0 reaches from DC to kLowestEdgeHz and the other bands share
// the octaves from there to the Nyquist frequency evenly, except that no band is narrower than
// kNarrowestBand bins (or bins / bands, when there are too many bands for that): where the
// logarithmic spacing would give narrower bands, as it does at the bottom of short chunks, the
// bands are that wide and the spacing goes on logarithmically above them. Returns bands + 1
// edges: band b covers bins [edges[b], edges[b + 1]); edges[0] is 0 and edges[bands] is bins.
// `bands` must be from 1 to `bins`.
std::vector<int> BandEdges(int bins, int bands, int chunk_length, double sample_rate);

}  // namespace orvane::engine
